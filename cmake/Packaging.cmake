# CPack: `cpack -G DEB` in the build folder (or scripts/package) makes pelliwend_<version>_<arch>.deb
# from the install rules in Install.cmake and PackageDocs.cmake; a Windows build makes a zip and an
# installer (`cpack -G ZIP` and makensis, see scripts/windows).

# PLACEHOLDER: the package's maintainer, named in its control data and its changelog. Whoever
# publishes the package puts their own name and address here.
set(PELLIWEND_MAINTAINER "Pelliwend maintainers <maintainers@pelliwend.invalid>")
include(${CMAKE_CURRENT_LIST_DIR}/PackageDocs.cmake)

set(CPACK_PACKAGE_NAME pelliwend)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pelliwend")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, in lines of the width Debian's tools show.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Pelliwend configures a radio transceiver module attached to a serial\n"
    "port: it identifies the module, reads its network and node identifiers,\n"
    "serial settings and radio settings into one window, writes them back,\n"
    "restores the module's defaults and numbers a batch of modules one after\n"
    "the other. pelliwend-cli does the same from the command line, for\n"
    "scripts and for production: verified writes, profiles in JSON and a\n"
    "CSV record of every module programmed. pelliwend-bench shows such a\n"
    "production run on several ports at once in a window, one tile a port.\n"
    "The package also holds the user manual and pelliwend-sim, a simulated\n"
    "module for trying the tools without hardware.")
set(CPACK_PACKAGE_CONTACT "${PELLIWEND_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# HELP hands the manual to the desktop's PDF viewer and the links to its browser (xdg-open); a
# run shared by several benches (--db) needs Qt's PostgreSQL driver, which brings libpq.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, evince | pdf-viewer, libqt6sql6-psql")
find_program(PELLIWEND_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PELLIWEND_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6serialport6 (>= 6.4), libstdc++6, libc6")
endif()

if(WIN32)
    # The zip; the installer is made by makensis from the same folder (packaging/windows).
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
    set(CPACK_PACKAGING_INSTALL_PREFIX /)

    # What the folder says of its parts' licences, and the installer's script.
    execute_process(COMMAND dpkg-query -W -f=\${Version} qt6-base-dev
                    OUTPUT_VARIABLE PELLIWEND_QT_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT PELLIWEND_QT_VERSION)
        set(PELLIWEND_QT_VERSION ${Qt6_VERSION})
    endif()
    set(PELLIWEND_QT_VERSION_SHORT ${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR})
    # Where the written offer for Qt's source takes requests: whoever publishes the build sets it
    # (scripts/windows --source-offer ADDRESS, given again for each build); without it the
    # maintainer's placeholder, which a release build refuses.
    set(PELLIWEND_SOURCE_OFFER "" CACHE STRING
        "The e-mail or postal address that the written offer for Qt's source names")
    option(PELLIWEND_RELEASE "A build to publish: refuses placeholders it would carry" OFF)
    set(PELLIWEND_SOURCE_OFFER_TEXT "${PELLIWEND_SOURCE_OFFER}")
    if(NOT PELLIWEND_SOURCE_OFFER_TEXT)
        set(PELLIWEND_SOURCE_OFFER_TEXT "${PELLIWEND_MAINTAINER}")
    endif()
    if(PELLIWEND_RELEASE AND PELLIWEND_SOURCE_OFFER_TEXT MATCHES "\\.invalid>?$")
        message(FATAL_ERROR "A release names a real address for the written offer of Qt's source, "
                            "not the placeholder ${PELLIWEND_SOURCE_OFFER_TEXT}: "
                            "scripts/windows --release --source-offer ADDRESS")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt.in
                   ${CMAKE_BINARY_DIR}/windows/THIRD-PARTY-NOTICES.txt @ONLY NEWLINE_STYLE CRLF)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/pelliwend.nsi.in
                   ${CMAKE_BINARY_DIR}/windows/pelliwend.nsi @ONLY)
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
