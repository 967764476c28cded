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

# With clang, a sanitizer tree also builds the libFuzzer targets: every object
# carries the fuzzer's coverage hooks (ASan's runtime answers them in programs
# without libFuzzer), so one tree serves the tests and the fuzzers.
set(VERDIGO_FUZZERS OFF)
if(VERDIGO_FUZZ OR (VERDIGO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VERDIGO_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    set(VERDIGO_FUZZERS ON)
endif()

# A unity build compiles each target's sources in batches of a few files, one
# compile per batch: the headers they share are read once, which halves the
# compile time of a cold tree. Sources of one target then share a translation
# unit, so names at file level (anonymous namespaces, static functions,
# macros) must differ between them. A source that cannot share sets
# SKIP_UNITY_BUILD_INCLUSION, with a comment why.
if(VERDIGO_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VERDIGO_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # g++ takes the sources a batch includes for headers, and reports a class
        # of one that holds a type of its anonymous namespace as if another file
        # could see the class; no other file does.
        list(APPEND VERDIGO_WARNINGS -Wno-subobject-linkage)
    endif()
endif()

# The suite as a person runs it: its programs, and every library and file
# they load by name or at start (the host's modules, the video playback
# library the video module binds by name, the skins, the message texts, the
# language files). verdigo-suite builds all of it; scripts/run builds that,
# the install rules install it, and the tests that start the whole suite
# depend on it. A module of verdigo_add_module missing here fails the
# configure step (verdigo_add_suite_target).
set(VERDIGO_SUITE_TARGETS
    Dashlet Veyor Keystone verdigo-agent verdigo-run-helper
    Lacquer Varnish Notewell verdigo-languages
    Devicard Cloudlet Twinner Rolodeck Postwise Dossola Pictora Tunewick Reelhouse
    Wareshelf MediaShelf MediaShelfHttps Zipkit Kantora KantoraQt KantoraTags VerdigoPrint Framelens SafekeepDll Bookmesh Datemesh)
# Loaded by name too, but built only where its package is: the web engine's
# library behind the provider pages.
set(VERDIGO_SUITE_OPTIONAL_TARGETS MediaShelfWeb)

add_library(verdigo_options INTERFACE)
target_compile_options(verdigo_options INTERFACE ${VERDIGO_WARNINGS})
# The tests assign objects to themselves on purpose.
target_compile_options(verdigo_options INTERFACE
    $<$<AND:$<CXX_COMPILER_ID:Clang>,$<BOOL:$<TARGET_PROPERTY:VERDIGO_TEST_PROGRAM>>>:-Wno-self-assign-overloaded>)
if(VERDIGO_FUZZERS)
    # Test programs skip the coverage hooks, which only make them slower to build
    # and to run.
    target_compile_options(verdigo_options INTERFACE -fsanitize=address,undefined
                                                     $<$<NOT:$<BOOL:$<TARGET_PROPERTY:VERDIGO_TEST_PROGRAM>>>:-fsanitize=fuzzer-no-link>
                                                     -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(verdigo_options INTERFACE -fsanitize=address,undefined)
elseif(VERDIGO_SANITIZE)
    target_compile_options(verdigo_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=undefined)
    target_link_options(verdigo_options INTERFACE -fsanitize=address,undefined)
endif()

# Qt code never converts text from char* implicitly.
set(VERDIGO_QT_DEFINITIONS QT_NO_CAST_FROM_ASCII)
set(VERDIGO_QT_PCH_HEADERS <QtWidgets/QtWidgets>)
set(VERDIGO_GTEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h>)
set(VERDIGO_GUI_TEST_ENVIRONMENT QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 LANG=C.UTF-8)

# The build tools and the test programs (their listing at build time too)
# keep the suite's state, Qt's runtime folder and the XDG folders in the
# build tree: nothing of a build or a test run lands in /tmp or the home.
# The folders are the user's alone, as Qt and the suite ask of them.
function(_verdigo_private_folders root out)
    set(environment VERDIGO_ROOT=${root})
    foreach(pair HOME=home XDG_RUNTIME_DIR=xdg-run XDG_CONFIG_HOME=xdg-config XDG_DATA_HOME=xdg-data
                 XDG_CACHE_HOME=xdg-cache)
        string(REPLACE "=" ";" pair ${pair})
        list(GET pair 0 variable)
        list(GET pair 1 folder)
        file(MAKE_DIRECTORY ${root}/${folder})
        file(CHMOD ${root} ${root}/${folder} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
        list(APPEND environment ${variable}=${root}/${folder})
    endforeach()
    set(${out} ${environment} PARENT_SCOPE)
endfunction()
_verdigo_private_folders(${CMAKE_BINARY_DIR}/tool-root VERDIGO_TOOL_ENVIRONMENT)
_verdigo_private_folders(${CMAKE_BINARY_DIR}/test-load-root VERDIGO_TEST_ENVIRONMENT)

# _verdigo_links_qt(<widgets out> <any Qt out> <link items>...)
# Whether the items link Qt Widgets (or Qt Test), and whether they link any Qt
# module, directly or through a target of the suite that links it (those are
# defined before their users).
function(_verdigo_links_qt widgets_out any_out)
    set(widgets OFF)
    set(any OFF)
    set(seen)
    set(queue ${ARGN})
    while(queue AND NOT widgets)
        list(POP_FRONT queue item)
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        if(item MATCHES "^Qt6?::(Widgets|Test)$")
            set(widgets ON)
            set(any ON)
        elseif(item MATCHES "^Qt6?::")
            set(any ON)
        elseif(TARGET ${item})
            get_target_property(aliased ${item} ALIASED_TARGET)
            if(aliased)
                list(APPEND queue ${aliased})
            else()
                get_target_property(imported ${item} IMPORTED)
                if(NOT imported)
                    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
                    if(links)
                        list(APPEND queue ${links})
                    endif()
                endif()
            endif()
        endif()
    endwhile()
    set(${widgets_out} ${widgets} PARENT_SCOPE)
    set(${any_out} ${any} PARENT_SCOPE)
endfunction()

# _verdigo_test_pic(<target>)
# Test programs compile as -fPIC, which Qt asks of its users, rather than
# -fPIE: the one GoogleTest header precompiled for all of them then fits
# programs with Qt and without (clang refuses a header of another PIC level).
function(_verdigo_test_pic target)
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
endfunction()

# _verdigo_precompile(<target> <headers>...)
# A precompiled header of the target's own: it is built with the target's own
# flags and macros, so a Qt switch such as QT_NO_CAST_FROM_ASCII set on one
# target is never lost to a header precompiled for another (clang would take
# such a header without a word).
function(_verdigo_precompile target)
    if(NOT VERDIGO_PCH)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Without its time stamps ccache can cache the header and its users.
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
endfunction()

# verdigo_include_root(<target> [FOLDER <folder>] [PRIVATE])
# The target's include root: a folder of the build tree that holds one link,
# to the target's source folder (default: the current one) at its path from
# the top of the repository. Headers keep their full spelling
# ("compat/win/Messages.h"), yet a target finds only the headers of the
# targets it links (the root is PUBLIC, or INTERFACE for an interface
# library; PRIVATE keeps it to the target itself, for programs). The folder
# is recorded for scripts/check-includes, which also catches what a link
# to a folder lets through (its sub-folders of other targets and tests).
function(verdigo_include_root target)
    cmake_parse_arguments(ARG "PRIVATE" "FOLDER" "" ${ARGN})
    if(ARG_FOLDER)
        get_filename_component(folder "${ARG_FOLDER}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    else()
        set(folder ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${folder})
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${root}/${relative})
    file(CREATE_LINK ${folder} ${root}/${relative} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(ARG_PRIVATE)
        target_include_directories(${target} PRIVATE ${root})
    elseif(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
    set_property(GLOBAL APPEND PROPERTY VERDIGO_INCLUDE_ROOTS "${relative}=${target}")
endfunction()

# verdigo_add_headers(<name> FILES <header>...)
# A header-only interface library that gives its users just these headers of
# the current folder or its sub-folders (each by a link of its own in
# <name>'s include root): plain type headers of a library, for targets that
# do not link the library.
function(verdigo_add_headers name)
    cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
    add_library(${name} INTERFACE)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${CMAKE_BINARY_DIR}/include/${name})
    file(MAKE_DIRECTORY ${root}/${relative})
    foreach(header IN LISTS ARG_FILES)
        get_filename_component(parent ${root}/${relative}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(REMOVE ${root}/${relative}/${header})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${relative}/${header} SYMBOLIC)
        set_property(GLOBAL APPEND PROPERTY VERDIGO_INCLUDE_ROOTS "${relative}/${header}=${name}")
    endforeach()
    target_include_directories(${name} INTERFACE ${root})
endfunction()

# Writes the include roots (folder or header<TAB>target, one a line) for
# scripts/check-includes once every folder has been configured.
function(_verdigo_write_include_roots)
    get_property(roots GLOBAL PROPERTY VERDIGO_INCLUDE_ROOTS)
    set(content "")
    foreach(entry IN LISTS roots)
        string(REPLACE "=" "\t" line "${entry}")
        string(APPEND content "${line}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/include/roots.tsv CONTENT "${content}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _verdigo_write_include_roots)

# verdigo_add_library(<name> SOURCES ... [LINK ...] [PRIVATE_LINK ...] [QT])
# A shared library of the suite with hidden symbols and a generated export
# header <name_lower>_export.h defining <NAME_UPPER>_EXPORT, and the current
# folder as its include root (verdigo_include_root). A library that links
# Qt Widgets (or says QT) gets the Qt switches of the suite and Qt's headers
# precompiled.
function(verdigo_add_library name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    string(TOLOWER ${name} lower)
    generate_export_header(${name} BASE_NAME ${name} EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/${lower}_export.h)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
    verdigo_include_root(${name})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE verdigo_options ${ARG_PRIVATE_LINK})
    # The library's calls of its own functions (and of the template code it
    # instantiates) are bound when it is linked: at load the dynamic loader
    # then looks up only what it takes from other libraries, each lookup
    # walking every library loaded before (the host binds its modules at
    # load). Its data keeps one address for every user.
    target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions)
    _verdigo_links_qt(widgets any_qt ${ARG_LINK} ${ARG_PRIVATE_LINK})
    if(ARG_QT OR widgets)
        verdigo_use_qt(${name})
    endif()
endfunction()

# verdigo_use_qt(<target>)
# For a Qt target made without the functions here: the suite's Qt switches
# and Qt Widgets' headers precompiled.
function(verdigo_use_qt target)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
    target_compile_definitions(${target} PRIVATE ${VERDIGO_QT_DEFINITIONS})
    _verdigo_reuse_qt_pch(${target})
endfunction()

# _verdigo_reuse_qt_pch(<target>)
# Qt's headers precompiled once for each kind of target (libraries, programs,
# test programs) instead of once per target: the header of each kind is built
# with the same PIC level, sanitizers and Qt switches as its users, and clang
# refuses a header whose macros its user lacks or defines otherwise. Users add
# macros of their own (export macros, QT_TESTCASE_*, other Qt modules), which
# the headers precompiled here do not read. QtTest stays out: its macros name
# each test's own folders.
function(_verdigo_reuse_qt_pch target)
    if(NOT VERDIGO_PCH)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(test ${target} VERDIGO_TEST_PROGRAM)
    if(test)
        set(kind tests)
    elseif(type STREQUAL "EXECUTABLE")
        set(kind programs)
    else()
        set(kind libraries)
    endif()
    set(host verdigo_qt_pch_${kind})
    if(NOT TARGET ${host})
        set(source ${CMAKE_BINARY_DIR}/pch/${host}.cpp)
        if(kind STREQUAL "libraries")
            file(CONFIGURE OUTPUT ${source} CONTENT "void verdigoQtPchHost() {}\n")
            add_library(${host} OBJECT EXCLUDE_FROM_ALL ${source})
        else()
            file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
            add_executable(${host} EXCLUDE_FROM_ALL ${source})
        endif()
        set(headers ${VERDIGO_QT_PCH_HEADERS})
        if(kind STREQUAL "tests")
            set_property(TARGET ${host} PROPERTY VERDIGO_TEST_PROGRAM ON)
            _verdigo_test_pic(${host})
            target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
            set(headers ${VERDIGO_GTEST_PCH_HEADERS} ${headers})
        endif()
        target_link_libraries(${host} PRIVATE Qt6::Widgets verdigo_options)
        target_compile_definitions(${host} PRIVATE ${VERDIGO_QT_DEFINITIONS})
        _verdigo_precompile(${host} ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# The GoogleTest and GoogleMock headers, precompiled once for every test
# program without Qt. They take no macros of the suite, so one header serves
# programs with different include folders.
function(_verdigo_gtest_pch_host out)
    set(host verdigo_gtest_pch)
    if(NOT TARGET ${host})
        set(source ${CMAKE_BINARY_DIR}/pch/${host}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
        # An executable, so that it is compiled as the test programs are.
        add_executable(${host} EXCLUDE_FROM_ALL ${source})
        set_property(TARGET ${host} PROPERTY VERDIGO_TEST_PROGRAM ON)
        _verdigo_test_pic(${host})
        target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock verdigo_options)
        _verdigo_precompile(${host} ${VERDIGO_GTEST_PCH_HEADERS})
    endif()
    set(${out} ${host} PARENT_SCOPE)
endfunction()

# verdigo_add_tests(<name> SOURCES ... LINK ... [GUI] [TIMEOUT <seconds>] [SLOW <gtest filter> ...] [ENV <VAR=value> ...])
# One GoogleTest program per deliverable; cases are found by
# gtest_discover_tests. GUI (implied when Qt Widgets or Qt Test is linked,
# directly or through a library of the suite such as the GUI test harness)
# links Qt Widgets and Qt Test and precompiles Qt's headers for the program.
# A program with any Qt runs its tests, and their listing at build time, on
# the offscreen platform at 96 dpi in a UTF-8 locale. SLOW names the cases
# (gtest filter patterns such as Suite.Case or Suite.*, or * for every case)
# that take more than about 10 s: they are labelled "slow", and scripts/test
# starts them first until their measured times are in .ci/test-costs (a COST
# here would override those times). ENV
# adds variables to the environment the program runs in. TIMEOUT replaces
# the 600 s each test has, for a test that runs a whole tour of the suite.
function(verdigo_add_tests name)
    if(NOT VERDIGO_TESTS OR VERDIGO_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LINK;SLOW;ENV" ${ARGN})
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(${name} ${ARG_SOURCES})
    set_property(TARGET ${name} PROPERTY VERDIGO_TEST_PROGRAM ON)
    _verdigo_test_pic(${name})
    # The test program's own helpers, beside its sources.
    verdigo_include_root(${name} PRIVATE)
    _verdigo_links_qt(widgets any_qt ${ARG_LINK})
    # The test's environment comes from the emulator below, not from an
    # ENVIRONMENT property: gtest_discover_tests hands properties on as a flat
    # list, which split a list value into pairs of its own and lost every
    # property after it (the "slow" label among them).
    set(properties TIMEOUT 600)
    if(ARG_TIMEOUT)
        set(properties TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_GUI OR widgets)
        find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
        target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Test)
        target_compile_definitions(${name} PRIVATE ${VERDIGO_QT_DEFINITIONS})
        _verdigo_reuse_qt_pch(${name})
    elseif(VERDIGO_PCH)
        _verdigo_gtest_pch_host(host)
        target_precompile_headers(${name} REUSE_FROM ${host})
    endif()
    # gtest_discover_tests starts the program through this for the listing at
    # build time as well as for each test. Libraries map shared state when
    # they are loaded, before a test's own VERDIGO_ROOT is set: this root
    # keeps that out of the user's namespace. (The test main sets the same
    # from its preinit array, for a program started by hand.)
    set(emulator env ${VERDIGO_TEST_ENVIRONMENT})
    if(ARG_GUI OR any_qt)
        list(APPEND emulator ${VERDIGO_GUI_TEST_ENVIRONMENT})
    endif()
    list(APPEND emulator ${ARG_ENV})
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${emulator})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} verdigo_test_support GTest::gtest GTest::gmock verdigo_options)
    if(ARG_SLOW STREQUAL "*")
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties} LABELS slow)
    elseif(ARG_SLOW)
        list(JOIN ARG_SLOW ":" slow)
        gtest_discover_tests(${name} TEST_FILTER "${slow}" TEST_LIST ${name}_SLOW DISCOVERY_TIMEOUT 60
                             PROPERTIES ${properties} LABELS slow)
        gtest_discover_tests(${name} TEST_FILTER "-${slow}" DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    endif()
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
    verdigo_include_root(${name} PRIVATE)
    target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark verdigo_options)
endfunction()

# ---- Resources (vxrc) --------------------------------------------------------

# verdigo_add_resources(<target> DIR <res folder> [LIBRARY <name>] [IMAGES_DIR <folder>] [DEPENDS ...])
# verdigo_add_art_resources(<target>)
# verdigo_add_resources for res/ with the pictures vxart renders for <target>
# from the art manifest (resources/art) at build time.
function(verdigo_add_art_resources target)
    set(art ${CMAKE_SOURCE_DIR}/resources/art)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/art)
    file(GLOB glyphs CONFIGURE_DEPENDS ${art}/glyphs/*.svg)
    add_custom_command(
        OUTPUT ${out}/rendered.stamp
        COMMAND ${CMAKE_COMMAND} -E env ${VERDIGO_TOOL_ENVIRONMENT} ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                $<TARGET_FILE:vxart>
                --art ${art} --owner ${target} --out ${out}
                --expect-images-txt ${CMAKE_CURRENT_SOURCE_DIR}/res/images.txt
        COMMAND ${CMAKE_COMMAND} -E touch ${out}/rendered.stamp
        DEPENDS vxart ${art}/manifest.tsv ${art}/style.txt ${glyphs}
        COMMENT "Rendering the pictures of ${target}"
        VERBATIM)
    verdigo_add_resources(${target} DIR res IMAGES_DIR ${out} DEPENDS ${out}/rendered.stamp)
endfunction()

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
    # The ids named in res/ ("<name>=<id>"), for the library's code as
    # #include "<library lower case>_ids.h".
    string(TOLOWER ${ARG_LIBRARY} lower)
    set(ids ${CMAKE_CURRENT_BINARY_DIR}/${lower}_ids.h)
    set(args --library ${ARG_LIBRARY} --res ${dir} --cpp ${out}/Resources.cpp --qrc ${out}/Resources.qrc
             --ids ${ids} --depfile ${out}/Resources.d)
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
    add_custom_command(OUTPUT ${out}/Resources.cpp ${out}/Resources.qrc ${ids}
                       COMMAND ${CMAKE_COMMAND} -E env ${VERDIGO_TOOL_ENVIRONMENT} $<TARGET_FILE:vxrc> ${args}
                       DEPENDS vxrc ${sources} ${ARG_DEPENDS}
                       DEPFILE ${out}/Resources.d
                       COMMENT "Compiling the resources of ${ARG_LIBRARY}"
                       VERBATIM)
    target_sources(${target} PRIVATE ${out}/Resources.cpp ${ids})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
    if(has_images)
        find_package(Qt6 REQUIRED COMPONENTS Core)
        # Stored as they are: a bitmap is then read straight from the mapped
        # library, where a compressed one costs a decoder set up (and its
        # memory mapped and faulted in) per picture, over a hundred of them
        # before the host's first frame.
        add_custom_command(OUTPUT ${out}/Images.rcc
                           COMMAND Qt6::rcc --binary --no-compress -o ${out}/Images.rcc ${out}/Resources.qrc
                           DEPENDS ${out}/Resources.qrc
                           VERBATIM)
        add_custom_command(OUTPUT ${out}/Images.cpp
                           COMMAND ${CMAKE_COMMAND} -E env ${VERDIGO_TOOL_ENVIRONMENT} $<TARGET_FILE:vxrc> --library
                                   ${ARG_LIBRARY} --embed ${out}/Images.rcc --cpp ${out}/Images.cpp
                           DEPENDS vxrc ${out}/Images.rcc
                           VERBATIM)
        target_sources(${target} PRIVATE ${out}/Images.cpp)
    endif()
endfunction()

# ---- Module libraries ----------------------------------------------------------

# verdigo_add_module(<name> SOURCES ... [LINK ...] [PRIVATE_LINK ...] [ART]
#                    [TESTS ... [SLOW ...]] [TEST_LINK ...] [TEST_DEPENDS ...] [FAKE_RELAY ...]
#                    [END_TO_END ...] [LINK_SCHEME <desktop entry .in>])
# A module library the host loads by name, with everything its tests need.
#   lib<name>.so in the program folder, linking the window side (VerdigoUi,
#   Qt Widgets) and the data model that holds the module descriptor and the
#   request records, plus LINK and PRIVATE_LINK (Qt6::<Component> items are
#   found here). Its resources come from res/; ART renders its pictures from
#   the art manifest (resources/art) first.
#   TESTS make <name>Tests, linked with the module, the GUI harness and
#   TEST_LINK, built after TEST_DEPENDS (what the tests load by name); SLOW
#   names its slow cases (verdigo_add_tests).
#   FAKE_RELAY: the module's shared test support, <name_lower>_test_support:
#   its stand-in for the host's relay (a thread that serves g_pQueue from a
#   scripted phone) with the headers of tests/support, carrying TEST_LINK, so
#   that other test programs link it alone.
#   END_TO_END: <name>EndToEndTests, the module with the real agent, engine
#   and host relay, or the whole suite (SuiteRun): linked with what TESTS
#   link (the test support too) and the end-to-end harnesses, built after
#   the suite's programs (VERDIGO_SUITE_TARGETS); every case is slow.
#   LINK_SCHEME: the desktop entry of the module's link scheme, made from the
#   template (@VERDIGO_PROGRAM_DIR@ is the program folder) in
#   share/applications/ of the build tree; the tests get its path as
#   <NAME_UPPER>_LINK_DESKTOP and the program folder as VERDIGO_PROGRAM_DIR,
#   and desktop-file-validate checks it (<name>LinkDesktopFile.IsValid).
function(verdigo_add_module name)
    cmake_parse_arguments(ARG "ART" "LINK_SCHEME"
                          "SOURCES;LINK;PRIVATE_LINK;TESTS;TEST_LINK;TEST_DEPENDS;FAKE_RELAY;SLOW;END_TO_END" ${ARGN})
    set_property(GLOBAL APPEND PROPERTY VERDIGO_MODULES ${name})
    set(components Widgets)
    foreach(item IN LISTS ARG_LINK ARG_PRIVATE_LINK ARG_TEST_LINK)
        if(item MATCHES "^Qt6::(.+)$")
            list(APPEND components ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES components)
    find_package(Qt6 REQUIRED COMPONENTS ${components})
    verdigo_add_library(${name} SOURCES ${ARG_SOURCES} LINK VerdigoUi Sundrix Qt6::Widgets ${ARG_LINK}
                        PRIVATE_LINK ${ARG_PRIVATE_LINK})
    if(ARG_ART)
        verdigo_add_art_resources(${name})
    else()
        verdigo_add_resources(${name} DIR res)
    endif()
    if(ARG_LINK_SCHEME)
        _verdigo_module_link_scheme(${name} ${ARG_LINK_SCHEME} desktop)
    endif()
    if(NOT VERDIGO_TESTS OR VERDIGO_FUZZ)
        return()
    endif()
    set(test_link ${name} verdigo_gui_test_support ${ARG_TEST_LINK})
    if(ARG_FAKE_RELAY)
        string(TOLOWER ${name} lower)
        add_library(${lower}_test_support OBJECT ${ARG_FAKE_RELAY})
        target_link_libraries(${lower}_test_support PUBLIC ${name} ${ARG_TEST_LINK}
                              PRIVATE verdigo_gui_test_support verdigo_options)
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
            verdigo_include_root(${lower}_test_support FOLDER tests/support)
        endif()
        list(APPEND test_link ${lower}_test_support)
    endif()
    if(ARG_TESTS)
        set(slow)
        if(ARG_SLOW)
            set(slow SLOW ${ARG_SLOW})
        endif()
        verdigo_add_tests(${name}Tests SOURCES ${ARG_TESTS} LINK ${test_link} ${slow})
        if(ARG_TEST_DEPENDS)
            add_dependencies(${name}Tests ${ARG_TEST_DEPENDS})
        endif()
        if(ARG_LINK_SCHEME)
            string(TOUPPER ${name} upper)
            target_compile_definitions(${name}Tests PRIVATE ${upper}_LINK_DESKTOP="${desktop}"
                                                            VERDIGO_PROGRAM_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
            # The entry names the launcher panel, which the tests look for.
            add_dependencies(${name}Tests Dashlet)
            find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
            if(DESKTOP_FILE_VALIDATE)
                add_test(NAME ${name}LinkDesktopFile.IsValid COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}")
            endif()
        endif()
    endif()
    if(ARG_END_TO_END AND TARGET VeyorCore AND TARGET KeystoneRelay AND TARGET verdigo_engine_test_support
       AND TARGET verdigo_suite_test_support)
        verdigo_add_tests(${name}EndToEndTests SOURCES ${ARG_END_TO_END}
                          LINK ${test_link} KeystoneRelay VeyorCore verdigo_agent_core verdigo_engine_test_support
                               verdigo_suite_test_support
                          SLOW *)
        add_dependencies(${name}EndToEndTests ${VERDIGO_SUITE_TARGETS})
    endif()
endfunction()

# _verdigo_module_link_scheme(<module> <template> <out>)
# The module's desktop entry for its link scheme, from the template at
# configure time; <out> is its path.
function(_verdigo_module_link_scheme name template out)
    get_filename_component(entry ${template} NAME_WLE)
    set(desktop ${CMAKE_BINARY_DIR}/share/applications/${entry})
    set(VERDIGO_PROGRAM_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    configure_file(${template} ${desktop} @ONLY)
    set(${out} ${desktop} PARENT_SCOPE)
endfunction()

# _verdigo_shared_links(<out> <target>...)
# The suite's own shared libraries the targets link, directly or through
# each other: what the program folder must hold beside them.
function(_verdigo_shared_links out)
    set(found)
    set(seen)
    set(queue ${ARGN})
    while(queue)
        list(POP_FRONT queue item)
        if(item IN_LIST seen OR NOT TARGET ${item})
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(imported ${item} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(type ${item} TYPE)
        if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
            list(APPEND found ${item})
        endif()
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            if(type STREQUAL "INTERFACE_LIBRARY" AND property STREQUAL "LINK_LIBRARIES")
                continue()
            endif()
            get_target_property(links ${item} ${property})
            if(links)
                list(APPEND queue ${links})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# verdigo_add_suite_target()
# After every folder: the target verdigo-suite, the list of the program
# folder's files it makes (verdigo-suite.txt in the build tree, one name a
# line, which scripts/run checks after its build) and the install rules,
# which put the same files in one program folder, <libdir>/verdigo.
function(verdigo_add_suite_target)
    foreach(optional IN LISTS VERDIGO_SUITE_OPTIONAL_TARGETS)
        if(TARGET ${optional})
            list(APPEND VERDIGO_SUITE_TARGETS ${optional})
        endif()
    endforeach()
    get_property(modules GLOBAL PROPERTY VERDIGO_MODULES)
    foreach(module IN LISTS modules)
        if(NOT module IN_LIST VERDIGO_SUITE_TARGETS)
            message(FATAL_ERROR "The module ${module} is not in VERDIGO_SUITE_TARGETS (cmake/Verdigo.cmake): "
                                "scripts/run and the install rules would leave it out")
        endif()
    endforeach()
    add_custom_target(verdigo-suite ALL)
    add_dependencies(verdigo-suite ${VERDIGO_SUITE_TARGETS})

    set(binaries)
    foreach(target IN LISTS VERDIGO_SUITE_TARGETS)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "UTILITY")
            list(APPEND binaries ${target})
        endif()
    endforeach()
    _verdigo_shared_links(libraries ${binaries})
    list(REMOVE_DUPLICATES libraries)
    get_property(files GLOBAL PROPERTY VERDIGO_SUITE_FILES)
    set(names)
    foreach(target IN LISTS binaries libraries)
        list(APPEND names "$<TARGET_FILE_NAME:${target}>")
    endforeach()
    foreach(file IN LISTS files)
        get_filename_component(name "${file}" NAME)
        list(APPEND names "${name}")
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(JOIN names "\n" content)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/verdigo-suite.txt CONTENT "${content}\n")

    include(GNUInstallDirs)
    set(folder ${CMAKE_INSTALL_LIBDIR}/verdigo)
    install(TARGETS ${binaries} ${libraries} RUNTIME DESTINATION ${folder} COMPONENT suite
            LIBRARY DESTINATION ${folder} COMPONENT suite)
    install(FILES ${files} DESTINATION ${folder} COMPONENT suite)
    if(VERDIGO_TESTS)
        add_test(NAME SuiteInstall.HoldsEveryFileOfTheSuite
                 COMMAND ${CMAKE_COMMAND} -DTREE=${CMAKE_BINARY_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckSuiteInstall.cmake)
    endif()
endfunction()
