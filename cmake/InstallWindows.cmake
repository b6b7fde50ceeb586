# What the program needs beside it on Windows: Qt's libraries, the platform and style plugins in
# the folders Qt looks for beside the program, and the compiler's runtime libraries. With the
# program and its manual this is the whole folder that the zip and the installer carry.
set(pelliwend_bindir ${PELLIWEND_INSTALL_APPDIR})
if(TARGET pelliwend-cli)
    install(TARGETS pelliwend-cli RUNTIME DESTINATION ${pelliwend_bindir})
endif()
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION ${pelliwend_bindir})
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
        DESTINATION ${pelliwend_bindir}/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION ${pelliwend_bindir}/styles)

foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
        message(FATAL_ERROR "The compiler does not know where ${runtime} is")
    endif()
    file(REAL_PATH "${found}" found)
    install(FILES ${found} DESTINATION ${pelliwend_bindir})
endforeach()

# `cmake --install --strip` (and so CPack) strips the libraries too, not only our own programs:
# Qt's libraries carry their symbols, a third of their size.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE libraries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pelliwend_bindir}/*.dll\")
        foreach(library IN LISTS libraries)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${library}\")
        endforeach()
    endif()")

# The licences beside the program: ours, and those of what the folder carries with it, with
# Windows' line ends. THIRD-PARTY-NOTICES.txt is made in Packaging.cmake, with the address of the
# source offer.
function(pelliwend_install_windows_text source destination name)
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    set(copy ${CMAKE_BINARY_DIR}/windows/texts/${destination}/${name})
    file(WRITE ${copy}.new "${text}")
    file(COPY_FILE ${copy}.new ${copy} ONLY_IF_DIFFERENT)
    file(REMOVE ${copy}.new)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    install(FILES ${copy} DESTINATION ${destination})
endfunction()
install(FILES ${CMAKE_BINARY_DIR}/windows/THIRD-PARTY-NOTICES.txt DESTINATION .)
pelliwend_install_windows_text(${PROJECT_SOURCE_DIR}/LICENSE . LICENSE.txt)
pelliwend_install_windows_text(${PROJECT_SOURCE_DIR}/src/ui/fonts/OFL.txt licenses OFL-1.1.txt)
foreach(licence LGPL-3 GPL-3)
    pelliwend_install_windows_text(/usr/share/common-licenses/${licence} licenses ${licence}.txt)
endforeach()
pelliwend_install_windows_text(/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
                               licenses gcc-runtime-copyright.txt)
pelliwend_install_windows_text(/usr/share/doc/mingw-w64-common/copyright
                               licenses mingw-w64-copyright.txt)

# scripts/windows --sign: our programs are signed as they are laid out, for the zip too (CPack
# runs these rules again), by the program that PELLIWEND_SIGN_TOOL names.
install(CODE "
    if(DEFINED ENV{PELLIWEND_SIGN_TOOL})
        foreach(program pelliwend pelliwend-bench pelliwend-cli)
            set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pelliwend_bindir}/\${program}.exe\")
            if(EXISTS \"\${file}\")
                execute_process(COMMAND \"\$ENV{PELLIWEND_SIGN_TOOL}\" \"\${file}\"
                                RESULT_VARIABLE status)
                if(NOT status EQUAL 0)
                    message(FATAL_ERROR \"Signing \${file} failed\")
                endif()
            endif()
        endforeach()
    endif()")
