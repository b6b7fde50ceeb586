# The window's small CJK font (see EmbeddedCjkFont.h): PelliwendCJK-Bold.otf, kept in the source
# tree under the SIL Open Font License in OFL.txt and cut again by tools/cjk-font-subset when the
# window's texts change. The build compiles it into the target as a byte array.
if(WIN32)
    set(_pelliwend_embed_cjk_default OFF)  # the forms' Chinese fonts are the system's own there
else()
    set(_pelliwend_embed_cjk_default ON)
endif()
option(PELLIWEND_EMBED_CJK_FONT "Build the small CJK font for the window's Chinese labels in"
       ${_pelliwend_embed_cjk_default})

set(_pelliwend_cjk_dir ${CMAKE_CURRENT_LIST_DIR})

# pelliwend_add_embedded_cjk_font(TARGET): the font and the function that registers it, in TARGET.
function(pelliwend_add_embedded_cjk_font target)
    target_sources(${target} PRIVATE ${_pelliwend_cjk_dir}/EmbeddedCjkFont.h
                                     ${_pelliwend_cjk_dir}/InstallEmbeddedCjkFont.cpp)
    target_include_directories(${target} PUBLIC ${_pelliwend_cjk_dir})
    if(NOT PELLIWEND_EMBED_CJK_FONT)
        target_sources(${target} PRIVATE ${_pelliwend_cjk_dir}/NoEmbeddedCjkFont.cpp)
        return()
    endif()

    set(font ${_pelliwend_cjk_dir}/PelliwendCJK-Bold.otf)
    set(script ${_pelliwend_cjk_dir}/FontToSource.cmake)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/EmbeddedCjkFont.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DFONT=${font} "-DFAMILY=Pelliwend CJK" -DOUTPUT=${output}
                -P ${script}
        DEPENDS ${font} ${script}
        COMMENT "Compiling in the window's CJK font"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
