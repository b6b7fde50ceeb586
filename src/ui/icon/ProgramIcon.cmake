# The program's icon as pixels compiled into TARGET (ProgramIcon.h), one table per size, made from
# packaging/icons/pelliwend-SIZE.png by pelliwend-logo-pixels whenever a picture changes.
function(pelliwend_add_program_icon target)
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    target_sources(${target} PRIVATE ${dir}/ProgramIcon.h ${dir}/ProgramIcon.cpp)
    foreach(size 48 128)
        set(picture ${PROJECT_SOURCE_DIR}/packaging/icons/pelliwend-${size}.png)
        set(output ${CMAKE_CURRENT_BINARY_DIR}/ProgramIconPixels${size}.cpp)
        add_custom_command(
            OUTPUT ${output}
            COMMAND pelliwend-logo-pixels ${picture} ${output} ProgramIcon.h
                    EmbeddedProgramIcon${size}
            DEPENDS pelliwend-logo-pixels ${picture}
            COMMENT "Turning the ${size} pixel program icon into pixels"
            VERBATIM)
        target_sources(${target} PRIVATE ${output})
        # Generated pixel tables each keep their own names; they compile alone.
        set_source_files_properties(${output} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    target_include_directories(${target} PUBLIC ${dir})
endfunction()
