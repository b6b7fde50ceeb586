# Checked builds. PELLIWEND_SANITIZE builds every target - the program, the simulator, the build's
# own tools and the tests - with AddressSanitizer (leak detection included) and
# UndefinedBehaviorSanitizer, which halts at its first report. Each test then runs under
# tests/sanitizers/run-checked, so that a report from any process it starts fails it.
# PELLIWEND_FUZZ builds the fuzz targets of tests/fuzz with libFuzzer; it needs clang and implies
# the sanitizers.
option(PELLIWEND_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PELLIWEND_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(PELLIWEND_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "PELLIWEND_FUZZ needs clang (libFuzzer): configure with "
                            "-DCMAKE_CXX_COMPILER=clang++")
    endif()
    set(PELLIWEND_SANITIZE ON CACHE BOOL "" FORCE)
    # Coverage for the fuzzers everywhere; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(PELLIWEND_SANITIZE)
    set(pelliwend_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                 -fno-omit-frame-pointer)
    add_compile_options(${pelliwend_sanitize_flags})
    add_link_options(${pelliwend_sanitize_flags})
    set(PELLIWEND_TEST_LAUNCHER ${PROJECT_SOURCE_DIR}/tests/sanitizers/run-checked)
endif()
