# The window's small CJK font (see EmbeddedCjkFont.h): cut at build time from an installed CJK
# font by tools/cjk-font-subset with fontTools, and compiled into the target as a byte array.
# Without fontTools or an installed CJK font the target gets an empty font, and the installed CJK
# fonts stand in at run time. The font file can be named with PELLIWEND_CJK_FONT_FILE and
# PELLIWEND_CJK_FONT_INDEX; otherwise fontconfig finds the first of the faces below.
if(WIN32)
    set(_pelliwend_embed_cjk_default OFF)  # the forms' Chinese fonts are the system's own there
else()
    set(_pelliwend_embed_cjk_default ON)
endif()
option(PELLIWEND_EMBED_CJK_FONT "Build a small CJK font for the window's Chinese labels"
       ${_pelliwend_embed_cjk_default})
set(PELLIWEND_CJK_FONT_FILE "" CACHE FILEPATH "Installed CJK font to cut the window's font from")
set(PELLIWEND_CJK_FONT_INDEX 0 CACHE STRING "Index of the face in PELLIWEND_CJK_FONT_FILE")

set(_pelliwend_cjk_dir ${CMAKE_CURRENT_LIST_DIR})

# Sets OUT_PYTHON to a Python interpreter that has fontTools, or to an empty string. Only a found
# one is kept in the cache, so that installing fontTools later needs no fresh build folder.
function(_pelliwend_find_fonttools_python OUT_PYTHON)
    if(PELLIWEND_FONTTOOLS_PYTHON)
        set(${OUT_PYTHON} "${PELLIWEND_FONTTOOLS_PYTHON}" PARENT_SCOPE)
        return()
    endif()
    find_package(Python3 QUIET COMPONENTS Interpreter)
    set(found "")
    foreach(python IN ITEMS "${Python3_EXECUTABLE}" /usr/bin/python3)
        if(python AND EXISTS "${python}")
            execute_process(COMMAND "${python}" -c "import fontTools.subset"
                            RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
            if(NOT failed)
                set(found "${python}")
                break()
            endif()
        endif()
    endforeach()
    if(found)
        set(PELLIWEND_FONTTOOLS_PYTHON "${found}" CACHE FILEPATH "Python with fontTools")
    endif()
    set(${OUT_PYTHON} "${found}" PARENT_SCOPE)
endfunction()

# Sets OUT_FILE and OUT_INDEX to the installed CJK face to cut from, or OUT_FILE to "".
function(_pelliwend_find_cjk_face OUT_FILE OUT_INDEX)
    if(PELLIWEND_CJK_FONT_FILE)
        set(${OUT_FILE} "${PELLIWEND_CJK_FONT_FILE}" PARENT_SCOPE)
        set(${OUT_INDEX} "${PELLIWEND_CJK_FONT_INDEX}" PARENT_SCOPE)
        return()
    endif()
    set(${OUT_FILE} "" PARENT_SCOPE)
    find_program(PELLIWEND_FC_MATCH fc-match)
    if(NOT PELLIWEND_FC_MATCH)
        return()
    endif()
    # fc-match always answers with some font; only a face of the asked family will do.
    foreach(family IN ITEMS "Noto Sans CJK SC" "WenQuanYi Micro Hei")
        execute_process(COMMAND ${PELLIWEND_FC_MATCH} -f "%{file}|%{index}|%{family[0]}"
                                "${family}:bold"
                        OUTPUT_VARIABLE match RESULT_VARIABLE failed ERROR_QUIET)
        string(REPLACE "|" ";" match "${match}")
        list(LENGTH match fields)
        if(NOT failed AND fields EQUAL 3)
            list(GET match 2 matched_family)
            if(matched_family STREQUAL family)
                list(GET match 0 file)
                list(GET match 1 index)
                set(${OUT_FILE} "${file}" PARENT_SCOPE)
                set(${OUT_INDEX} "${index}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
endfunction()

# pelliwend_add_embedded_cjk_font(TARGET TEXTS file...): the font, holding the characters of the
# given text files, and the function that registers it, in TARGET.
function(pelliwend_add_embedded_cjk_font target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "TEXTS")
    target_sources(${target} PRIVATE ${_pelliwend_cjk_dir}/EmbeddedCjkFont.h
                                     ${_pelliwend_cjk_dir}/InstallEmbeddedCjkFont.cpp)
    target_include_directories(${target} PUBLIC ${_pelliwend_cjk_dir})

    set(why "")
    if(NOT PELLIWEND_EMBED_CJK_FONT)
        set(why "PELLIWEND_EMBED_CJK_FONT is off")
    else()
        _pelliwend_find_fonttools_python(python)
        _pelliwend_find_cjk_face(font index)
        if(NOT python)
            set(why "no Python with fontTools (Debian: python3-fonttools)")
        elseif(NOT font)
            set(why "no installed CJK font (Debian: fonts-noto-cjk)")
        endif()
    endif()
    if(why)
        message(STATUS "Window's CJK font not built: ${why}; the installed CJK fonts stand in")
        target_sources(${target} PRIVATE ${_pelliwend_cjk_dir}/NoEmbeddedCjkFont.cpp)
        return()
    endif()

    set(script ${PROJECT_SOURCE_DIR}/tools/cjk-font-subset/make_cjk_subset.py)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/EmbeddedCjkFont.cpp)
    list(TRANSFORM arg_TEXTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${python} ${script} --font ${font} --index ${index} --family "Pelliwend CJK"
                --output ${output} ${arg_TEXTS}
        DEPENDS ${script} ${font} ${arg_TEXTS}
        COMMENT "Cutting the window's CJK font from ${font}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
    message(STATUS "Window's CJK font: cut from ${font} (face ${index})")
endfunction()
