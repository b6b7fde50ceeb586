# What Windows shows of our programs: the icon (Explorer, the Start menu, the taskbar), the version
# block (Properties, Details) and the manifest (runs as the user who starts it, sharp at any scale,
# the current look of the system's dialogs). A program takes them with
#   pelliwend_windows_resources(TARGET DESCRIPTION "what Properties says it is")
# The icon is made from the PNGs of packaging/icons by icoutils' icotool.
if(NOT WIN32)
    function(pelliwend_windows_resources)
    endfunction()
    return()
endif()

find_program(PELLIWEND_ICOTOOL icotool REQUIRED)
set(PELLIWEND_COMPANY "The Pelliwend developers")
set(PELLIWEND_COPYRIGHT "Copyright (c) 2026 The Pelliwend developers. MIT License.")
set(PELLIWEND_ICO ${CMAKE_BINARY_DIR}/windows/pelliwend.ico)

# The small sizes as pixel maps, the 256 one as PNG, as Windows' own icons are.
set(icon_sizes 16 24 32 48 64 128)
set(icon_pngs "")
foreach(size IN LISTS icon_sizes)
    list(APPEND icon_pngs ${PROJECT_SOURCE_DIR}/packaging/icons/pelliwend-${size}.png)
endforeach()
set(icon_large ${PROJECT_SOURCE_DIR}/packaging/icons/pelliwend-256.png)
add_custom_command(OUTPUT ${PELLIWEND_ICO}
    COMMAND ${PELLIWEND_ICOTOOL} --create --output=${PELLIWEND_ICO} ${icon_pngs}
            --raw=${icon_large}
    DEPENDS ${icon_pngs} ${icon_large}
    COMMENT "Making pelliwend.ico")
add_custom_target(pelliwend-icon DEPENDS ${PELLIWEND_ICO})

function(pelliwend_windows_resources target)
    cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
    set(PELLIWEND_RC_NAME ${target})
    set(PELLIWEND_RC_DESCRIPTION "${ARG_DESCRIPTION}")
    set(PELLIWEND_RC_MANIFEST ${CMAKE_BINARY_DIR}/windows/${target}.manifest)
    set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in
                   ${PELLIWEND_RC_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES
        OBJECT_DEPENDS "${PELLIWEND_ICO};${PELLIWEND_RC_MANIFEST}")
    add_dependencies(${target} pelliwend-icon)
endfunction()
