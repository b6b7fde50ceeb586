# Install rules. HELP opens the PDF beside the running program file, so the program and its manual
# share one folder of their own; bin/ holds a relative link that starts it (the program finds its
# real place through the link, and so the manual).
#   <prefix>/lib/pelliwend/pelliwend       the program
#   <prefix>/lib/pelliwend/pelliwend.pdf   the user manual
#   <prefix>/bin/pelliwend                 -> ../lib/pelliwend/pelliwend
#   <prefix>/bin/pelliwend-sim             the simulated module
#   <prefix>/bin/pelliwend-cli             the command-line companion
#   <prefix>/bin/pelliwend-bench           the production bench window
#   <prefix>/share/applications, share/icons/hicolor, share/doc/pelliwend
# On Windows the program and its manual simply share bin\.
if(WIN32)
    set(pelliwend_appdir_default ${CMAKE_INSTALL_BINDIR})
else()
    set(pelliwend_appdir_default lib/pelliwend)
endif()
set(PELLIWEND_INSTALL_APPDIR ${pelliwend_appdir_default}
    CACHE STRING "Folder of the program and its manual, relative to the install prefix")

install(TARGETS pelliwend RUNTIME DESTINATION ${PELLIWEND_INSTALL_APPDIR})
install(FILES ${PELLIWEND_MANUAL_PDF} DESTINATION ${PELLIWEND_INSTALL_APPDIR})
if(TARGET pelliwend-sim)
    install(TARGETS pelliwend-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS pelliwend-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pelliwend-bench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/InstallWindows.cmake)
    return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/pelliwend.desktop
              ${PROJECT_SOURCE_DIR}/packaging/pelliwend-bench.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/pelliwend.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/pelliwend-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME pelliwend.png)
endforeach()

if(WIN32 OR PELLIWEND_INSTALL_APPDIR STREQUAL CMAKE_INSTALL_BINDIR)
    return()
endif()

# The links are made in the build tree and installed as links, relative so that the installed tree
# works under any prefix and inside a package.
set(pelliwend_links ${CMAKE_BINARY_DIR}/install-links)
set(pelliwend_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelliwend)
file(MAKE_DIRECTORY ${pelliwend_links})
file(RELATIVE_PATH program_from_bin
     /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${PELLIWEND_INSTALL_APPDIR}/pelliwend)
file(CREATE_LINK ${program_from_bin} ${pelliwend_links}/pelliwend SYMBOLIC)
install(FILES ${pelliwend_links}/pelliwend DESTINATION ${CMAKE_INSTALL_BINDIR})
file(RELATIVE_PATH manual_from_doc
     /prefix/${pelliwend_docdir} /prefix/${PELLIWEND_INSTALL_APPDIR}/pelliwend.pdf)
file(CREATE_LINK ${manual_from_doc} ${pelliwend_links}/pelliwend.pdf SYMBOLIC)
install(FILES ${pelliwend_links}/pelliwend.pdf DESTINATION ${pelliwend_docdir})
