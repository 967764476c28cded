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

# ---- Resources (vxrc) --------------------------------------------------------

# verdigo_add_resources(<target> DIR <res folder> [LIBRARY <name>] [IMAGES_DIR <folder>] [DEPENDS ...])
# Compiles the library's strings.tsv, menus.txt, dialogs.txt and images.txt
# into tables that its attach step (VX_ATTACH_LIBRARY(<name>)) registers with
# the resource chain. Pictures become Qt resources under ":/vx/<name>/",
# carried as bytes so that libraries without Qt can hold them. LIBRARY
# defaults to the target name; IMAGES_DIR holds pictures made at build time
# (DEPENDS names what makes them).
function(verdigo_add_resources target)
    cmake_parse_arguments(ARG "" "DIR;LIBRARY;IMAGES_DIR" "DEPENDS" ${ARGN})
    if(NOT ARG_LIBRARY)
        set(ARG_LIBRARY ${target})
    endif()
    get_filename_component(dir "${ARG_DIR}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/vxrc_${ARG_LIBRARY})
    file(MAKE_DIRECTORY ${out})
    set(args --library ${ARG_LIBRARY} --res ${dir} --cpp ${out}/Resources.cpp --qrc ${out}/Resources.qrc
             --depfile ${out}/Resources.d)
    if(ARG_IMAGES_DIR)
        get_filename_component(images_dir "${ARG_IMAGES_DIR}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
        list(APPEND args --images ${images_dir})
    endif()
    set(has_images OFF)
    if(EXISTS ${dir}/images.txt)
        set(has_images ON)
        list(APPEND args --image-data)
    endif()
    set(sources)
    foreach(name strings.tsv menus.txt dialogs.txt images.txt)
        if(EXISTS ${dir}/${name})
            list(APPEND sources ${dir}/${name})
        endif()
    endforeach()
    add_custom_command(OUTPUT ${out}/Resources.cpp ${out}/Resources.qrc
                       COMMAND vxrc ${args}
                       DEPENDS vxrc ${sources} ${ARG_DEPENDS}
                       DEPFILE ${out}/Resources.d
                       COMMENT "Compiling the resources of ${ARG_LIBRARY}"
                       VERBATIM)
    target_sources(${target} PRIVATE ${out}/Resources.cpp)
    if(has_images)
        find_package(Qt6 REQUIRED COMPONENTS Core)
        add_custom_command(OUTPUT ${out}/Images.rcc
                           COMMAND Qt6::rcc --binary -o ${out}/Images.rcc ${out}/Resources.qrc
                           DEPENDS ${out}/Resources.qrc
                           VERBATIM)
        add_custom_command(OUTPUT ${out}/Images.cpp
                           COMMAND vxrc --library ${ARG_LIBRARY} --embed ${out}/Images.rcc --cpp ${out}/Images.cpp
                           DEPENDS vxrc ${out}/Images.rcc
                           VERBATIM)
        target_sources(${target} PRIVATE ${out}/Images.cpp)
    endif()
endfunction()
