# Shared build helpers of the suite.
include(GenerateExportHeader)

set(VERDIGO_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12's optimiser reports -Wrestrict, -Warray-bounds and -Wstringop-* falsely inside
    # std::string and std::vector code it has inlined (GCC bugs 105329,
    # 107852); they would fail every optimised build. Debug builds, which the
    # tests use under ASan, keep both.
    list(APPEND VERDIGO_WARNINGS $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow>)
endif()

add_library(verdigo_options INTERFACE)
target_compile_options(verdigo_options INTERFACE ${VERDIGO_WARNINGS})
if(VERDIGO_SANITIZE)
    target_compile_options(verdigo_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=undefined)
    target_link_options(verdigo_options INTERFACE -fsanitize=address,undefined)
endif()
if(VERDIGO_FUZZ)
    target_compile_options(verdigo_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                     -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(verdigo_options INTERFACE -fsanitize=address,undefined)
endif()

# verdigo_add_library(<name> SOURCES ... [LINK ...] [PRIVATE_LINK ...])
# A shared library of the suite with hidden symbols and a generated export
# header <name_lower>_export.h defining <NAME_UPPER>_EXPORT.
function(verdigo_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    string(TOLOWER ${name} lower)
    generate_export_header(${name} BASE_NAME ${name} EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/${lower}_export.h)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE verdigo_options ${ARG_PRIVATE_LINK})
endfunction()

# verdigo_add_tests(<name> SOURCES ... LINK ...)
# One GoogleTest program per deliverable; cases are found by gtest_discover_tests.
function(verdigo_add_tests name)
    if(NOT VERDIGO_TESTS OR VERDIGO_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} verdigo_test_support GTest::gtest GTest::gmock verdigo_options)
    include(GoogleTest)
    # Libraries map shared state when they are loaded, before a test's own
    # VERDIGO_ROOT is set: this root keeps that out of the user's namespace.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600
                         ENVIRONMENT "VERDIGO_ROOT=${CMAKE_BINARY_DIR}/test-load-root")
endfunction()

# verdigo_add_fuzzer(<name> SOURCES ... LINK ...)
function(verdigo_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} verdigo_options)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # scripts/test builds only the fuzzers (and what they link) in the fuzz tree.
    if(NOT TARGET fuzzers)
        add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${name})
endfunction()

# verdigo_add_benchmark(<name> SOURCES ... LINK ...)
function(verdigo_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark verdigo_options)
endfunction()
