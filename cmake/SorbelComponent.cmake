# sorbel_add_component(<name>
#     [DEPENDS <targets...>]        libraries the component links publicly
#     [TEST_DEPENDS <targets...>]   extra libraries of its test executable
#     [TEST_SUPPORT <sources...>]   sources under tests/ that the tests of other components use
#     [TEST_SUPPORT_DEPENDS <targets...>] libraries those sources need besides the component
#     [TESTS_WAIT])                 its tests wait on peers or timers for long stretches
#
# Declares one component: a static library from every source under src/ (include root:
# src/) and, when tests/ holds sources, one GoogleTest executable <name>_tests.
#
# TEST_SUPPORT sources (fixtures, test servers) form the static library <name>_test_support
# (include root: tests/), compiled once and linked by <name>_tests and by every test
# executable that names it in TEST_DEPENDS, instead of being compiled into each of them.
#
# Both are unity builds (SORBEL_UNITY_BUILD): the sources are compiled in batches of
# SORBEL_UNITY_BATCH_SIZE files (the library's in batches of SORBEL_UNITY_LIBRARY_BATCH_SIZE),
# so a new class costs a few lines of a batch instead of a compiler start. Names in anonymous
# namespaces must therefore be unique within a component.
#
# The test executable is registered with CTest as SORBEL_TEST_SHARDS shards (GoogleTest's
# own sharding), named <name>_tests/<index>, each labelled <name>: a shard is one process
# that runs its share of the tests, so CTest still runs a component's tests in parallel
# without starting one sanitizer process per test.
set(SORBEL_UNITY_BUILD ON CACHE BOOL "Compile the sources of each component in unity batches")
set(SORBEL_UNITY_BATCH_SIZE 16 CACHE STRING "Number of sources in one unity batch")
# Library sources are small classes: every unit pays for loading the precompiled header and
# for the framework code it instantiates, which larger batches share (a sixth of the
# libraries' compile time at 32 sources). Test sources are larger, and their batches gain
# nothing from growing.
set(SORBEL_UNITY_LIBRARY_BATCH_SIZE 64 CACHE STRING "Number of library sources in one unity batch")
set(SORBEL_TEST_SHARDS 4 CACHE STRING "Number of CTest entries (GoogleTest shards) per test executable")

# Unity batching of one target, as the cache options say:
# sorbel_set_unity_build(<target> [BATCH_SIZE <count>]), SORBEL_UNITY_BATCH_SIZE by default.
function(sorbel_set_unity_build target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "BATCH_SIZE" "")
    if(NOT ARG_BATCH_SIZE)
        set(ARG_BATCH_SIZE ${SORBEL_UNITY_BATCH_SIZE})
    endif()
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ${SORBEL_UNITY_BUILD}
        UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${ARG_BATCH_SIZE})
endfunction()

# A target none of whose sources declares a meta-object (Q_OBJECT, Q_GADGET, Q_NAMESPACE) gets
# an empty moc unit from AUTOMOC. With the precompiled header even an empty unit costs two to
# three seconds (the compiler walks every declaration of the header at the end of each unit);
# without it, a tenth of a second. Headers next to the given sources are looked at too. A
# target that gains a meta-object before the next configure only compiles its moc unit without
# the header, a little slower.
function(sorbel_skip_pch_of_empty_moc target)
    foreach(_file IN LISTS ARGN)
        string(REGEX REPLACE "\\.cpp$" ".h" _header "${_file}")
        foreach(_candidate IN ITEMS "${_file}" "${_header}")
            if(EXISTS "${_candidate}")
                file(STRINGS "${_candidate}" _hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
                if(_hits)
                    return()
                endif()
            endif()
        endforeach()
    endforeach()
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Registers a GoogleTest executable as SORBEL_TEST_SHARDS CTest entries:
# sorbel_add_test_shards(<target> <label> [TESTS_WAIT]).
#
# Components are declared from the foundation up, and the later a component comes the more
# of the system its tests start (servers, clients, peer processes) and the longer they take.
# Without timings of an earlier run (a fresh clone), CTest starts its entries in the order of
# their COST, highest first: each entry's cost is its component's place in that order, so the
# long shards of the server components start first and the short ones of the foundation fill
# the last minutes, instead of one long shard starting last and running on alone.
#
# A component declared with TESTS_WAIT has shards that take long but little processor time
# (a real SMTP server behind a slow link, peers that stall): they start before all others, so
# that their waits overlap the busy shards instead of being the last minute of the run.
function(sorbel_add_test_shards target label)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "TESTS_WAIT" "" "")
    get_property(_components GLOBAL PROPERTY SORBEL_COMPONENTS)
    list(LENGTH _components _cost)
    if(ARG_TESTS_WAIT)
        math(EXPR _cost "${_cost} + 1000")
    endif()
    math(EXPR _last "${SORBEL_TEST_SHARDS} - 1")
    foreach(_index RANGE ${_last})
        add_test(NAME ${target}/${_index} COMMAND ${target} --gtest_brief=1)
        set_tests_properties(${target}/${_index} PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${SORBEL_TEST_SHARDS};GTEST_SHARD_INDEX=${_index}"
            LABELS ${label}
            COST ${_cost}
            TIMEOUT 1800)
    endforeach()
endfunction()

function(sorbel_add_component name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "TESTS_WAIT" "" "DEPENDS;TEST_DEPENDS;TEST_SUPPORT;TEST_SUPPORT_DEPENDS")
    set_property(GLOBAL APPEND PROPERTY SORBEL_COMPONENTS ${name})

    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h")
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    if(_sources)
        file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h")
        add_library(${name} STATIC ${_sources})
        target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC sorbel_build_flags ${ARG_DEPENDS})
        target_precompile_headers(${name} REUSE_FROM sorbel_pch)
        sorbel_set_unity_build(${name} BATCH_SIZE ${SORBEL_UNITY_LIBRARY_BATCH_SIZE})
        sorbel_skip_pch_of_empty_moc(${name} ${_sources})
    else()
        # Headers only (or nothing yet): an interface library with the same usage.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE sorbel_build_flags ${ARG_DEPENDS})
    endif()

    if(NOT SORBEL_BUILD_TESTS)
        return()
    endif()
    set(_support_sources "")
    foreach(_source IN LISTS ARG_TEST_SUPPORT)
        list(APPEND _support_sources "${CMAKE_CURRENT_SOURCE_DIR}/${_source}")
    endforeach()
    if(_support_sources)
        add_library(${name}_test_support STATIC ${_support_sources})
        target_include_directories(${name}_test_support PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tests")
        target_link_libraries(${name}_test_support PUBLIC ${name} sorbel_test_support ${ARG_TEST_SUPPORT_DEPENDS})
        target_precompile_headers(${name}_test_support REUSE_FROM sorbel_test_pch)
        sorbel_set_unity_build(${name}_test_support)
        sorbel_skip_pch_of_empty_moc(${name}_test_support ${_support_sources})
    endif()
    file(GLOB_RECURSE _test_sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h")
    list(FILTER _test_sources INCLUDE REGEX "\\.cpp$")
    if(NOT _test_sources)
        return()
    endif()
    file(GLOB_RECURSE _test_sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h")
    if(_support_sources)
        list(REMOVE_ITEM _test_sources ${_support_sources})
        list(APPEND ARG_TEST_DEPENDS ${name}_test_support)
    endif()
    add_executable(${name}_tests ${_test_sources})
    target_include_directories(${name}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    target_link_libraries(${name}_tests PRIVATE ${name} sorbel_test_support ${ARG_TEST_DEPENDS})
    target_precompile_headers(${name}_tests REUSE_FROM sorbel_test_pch)
    sorbel_set_unity_build(${name}_tests)
    sorbel_skip_pch_of_empty_moc(${name}_tests ${_test_sources})
    set(_waits "")
    if(ARG_TESTS_WAIT)
        set(_waits TESTS_WAIT)
    endif()
    sorbel_add_test_shards(${name}_tests ${name} ${_waits})
endfunction()
