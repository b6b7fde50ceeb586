# The documentation that Debian asks of a package, installed by `cmake --install` as well:
#   share/doc/pelliwend/copyright     MIT for the project and the SIL Open Font License of the
#                                     embedded CJK font cut (from LICENSE and src/ui/fonts/OFL.txt)
#   share/doc/pelliwend/changelog.gz  packaging/changelog
#   share/man/man1/NAME.1.gz          every manual page packaging/man/NAME.1
# Made when CMake configures, so that installing needs no build step; PELLIWEND_MAINTAINER comes
# from Packaging.cmake.
if(WIN32)
    return()
endif()

set(pelliwend_doc_out ${CMAKE_BINARY_DIR}/package-docs)
set(pelliwend_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelliwend)
find_program(PELLIWEND_GZIP gzip REQUIRED)

# Compressed as Debian wants it: the most, and without a name or time in the header.
function(_pelliwend_gzip input output)
    execute_process(COMMAND ${PELLIWEND_GZIP} -9nc ${input} OUTPUT_FILE ${output}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${input}: ${failed}")
    endif()
endfunction()

# A licence text as a field of Debian's copyright format: each line indented by one blank, an
# empty line as " .".
function(_pelliwend_copyright_field text out_var)
    string(STRIP "${text}" text)
    string(REPLACE "\n" "\n " text " ${text}")
    string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
    string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

set(licence_files ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/src/ui/fonts/OFL.txt
    ${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence_files})

file(READ ${PROJECT_SOURCE_DIR}/LICENSE expat)
# The MIT licence without its title and copyright line, which the copyright file gives apart.
string(REGEX REPLACE "^.*Copyright[^\n]*\n" "" expat "${expat}")
_pelliwend_copyright_field("${expat}" PELLIWEND_EXPAT_TEXT)
file(READ ${PROJECT_SOURCE_DIR}/src/ui/fonts/OFL.txt ofl)
# The licence itself, from its title block on.
string(FIND "${ofl}" "---------" ofl_start)
string(SUBSTRING "${ofl}" ${ofl_start} -1 ofl)
_pelliwend_copyright_field("${ofl}" PELLIWEND_OFL_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${pelliwend_doc_out}/copyright @ONLY)

# The changelog's newest entry names the version the build makes.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^pelliwend \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with \"${changelog_head}\": "
                        "give version ${PROJECT_VERSION} an entry at its top")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${pelliwend_doc_out}/changelog @ONLY)
_pelliwend_gzip(${pelliwend_doc_out}/changelog ${pelliwend_doc_out}/changelog.gz)

install(FILES ${pelliwend_doc_out}/copyright ${pelliwend_doc_out}/changelog.gz
        DESTINATION ${pelliwend_doc_dir})

file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/*.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${man_pages})
foreach(page IN LISTS man_pages)
    get_filename_component(name ${page} NAME)
    configure_file(${page} ${pelliwend_doc_out}/man/${name} @ONLY)
    _pelliwend_gzip(${pelliwend_doc_out}/man/${name} ${pelliwend_doc_out}/man/${name}.gz)
    install(FILES ${pelliwend_doc_out}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
