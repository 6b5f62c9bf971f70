# sorbel_add_component(<name>
#     [DEPENDS <targets...>]        libraries the component links publicly
#     [TEST_DEPENDS <targets...>]   extra libraries of its test executable)
#
# Declares one component: a static library from every source under src/ (include root:
# src/) and, when tests/ holds sources, one GoogleTest executable <name>_tests whose
# tests are registered with CTest one by one, so that CTest runs them in parallel.
function(sorbel_add_component name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "DEPENDS;TEST_DEPENDS")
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
    else()
        # Headers only (or nothing yet): an interface library with the same usage.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE sorbel_build_flags ${ARG_DEPENDS})
    endif()

    if(NOT SORBEL_BUILD_TESTS)
        return()
    endif()
    file(GLOB_RECURSE _test_sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h")
    if(NOT _test_sources)
        return()
    endif()
    add_executable(${name}_tests ${_test_sources})
    target_include_directories(${name}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    target_link_libraries(${name}_tests PRIVATE ${name} sorbel_test_support ${ARG_TEST_DEPENDS})
    target_precompile_headers(${name}_tests REUSE_FROM sorbel_pch)
    gtest_discover_tests(${name}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
endfunction()
