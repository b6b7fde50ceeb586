# The maker's logo as pixels compiled into TARGET (see MakerLogoPixels.h), made from PICTURE by
# pelliwend-logo-pixels whenever the picture changes.
function(pelliwend_add_maker_logo target picture)
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/MakerLogoPixels.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND pelliwend-logo-pixels ${CMAKE_CURRENT_SOURCE_DIR}/${picture} ${output}
        DEPENDS pelliwend-logo-pixels ${CMAKE_CURRENT_SOURCE_DIR}/${picture}
        COMMENT "Turning the maker's logo into pixels"
        VERBATIM)
    target_sources(${target} PRIVATE ${dir}/MakerLogo.h ${dir}/MakerLogo.cpp
                                     ${dir}/MakerLogoPixels.h ${output})
    # Generated pixel tables each keep their own names; they compile alone.
    set_source_files_properties(${output} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    target_include_directories(${target} PUBLIC ${dir})
endfunction()
