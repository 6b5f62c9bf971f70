# Compiler flags shared by every target of the project, carried by one interface library.
add_library(sorbel_build_flags INTERFACE)

target_compile_options(sorbel_build_flags INTERFACE -Wall -Wextra)
# The compiler hands its assembly to the assembler through a pipe instead of a temporary file:
# a sanitizer unit's assembly runs to a hundred megabytes or more, and the two overlap (a
# test unit took 108 s instead of 128 s on a loaded machine, its object byte for byte the same).
target_compile_options(sorbel_build_flags INTERFACE -pipe)
# In a unity batch every source is an included file, so a test fixture in an anonymous
# namespace would be reported as if a header used it; such types never cross a batch.
target_compile_options(sorbel_build_flags INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
# Clang warns of an implicit copy assignment beside a defaulted copy constructor too; GCC only
# beside a user-provided one, which is what both flag here.
target_compile_options(sorbel_build_flags INTERFACE
    "$<$<CXX_COMPILER_ID:Clang>:-Wno-deprecated-copy;-Wdeprecated-copy-with-user-provided-copy>")
# Clang stamps a precompiled header with its inputs' times, which ccache cannot hash: without
# the stamp, objects built with the header can be cached.
target_compile_options(sorbel_build_flags INTERFACE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
# Log lines name the class, method and line of their origin in release builds too.
target_compile_definitions(sorbel_build_flags INTERFACE QT_MESSAGELOGCONTEXT)

if(SORBEL_WERROR)
    target_compile_options(sorbel_build_flags INTERFACE -Werror)
endif()

if(SORBEL_SANITIZE)
    set(_sorbel_sanitizer_flags
        -fsanitize=address,undefined
        -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    # A target with the property SORBEL_UNINSTRUMENTED compiles its own sources without the
    # instrumentation; it still links the sanitizers' run-time for the components it uses.
    target_compile_options(sorbel_build_flags INTERFACE
        "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:SORBEL_UNINSTRUMENTED>>>:${_sorbel_sanitizer_flags}>")
    target_link_options(sorbel_build_flags INTERFACE ${_sorbel_sanitizer_flags})
    # The sanitizer executables are linked at a fixed address: as position-independent
    # executables they carry millions of relative relocations (the sanitizers' metadata
    # points at code and names), and the loader spent about half of every test process's
    # start applying them. The code stays position-independent, so that the Qt libraries'
    # data is reached through the GOT as before.
    target_link_options(sorbel_build_flags INTERFACE -no-pie)
endif()

# LLVM's linker links the sanitizer test executables two to three times faster than the
# default one; it is used when the compiler accepts it (the install script installs it).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld SORBEL_HAVE_LLD)
if(SORBEL_HAVE_LLD)
    target_link_options(sorbel_build_flags INTERFACE -fuse-ld=lld)
endif()

# Debug information kept small: line tables are enough for sanitizer and crash reports.
set(SORBEL_DEBUG_INFO lines CACHE STRING
    "Debug information of Debug builds: lines (line tables only) or full")
set_property(CACHE SORBEL_DEBUG_INFO PROPERTY STRINGS lines full)
if(SORBEL_DEBUG_INFO STREQUAL "lines")
    target_compile_options(sorbel_build_flags INTERFACE $<$<CONFIG:Debug>:-g1>)
endif()

# One precompiled header of the framework, built once and reused by every target. The header's
# own targets declare no meta-object and need no moc.
add_library(sorbel_pch OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch_dummy.cpp")
set_target_properties(sorbel_pch PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
target_link_libraries(sorbel_pch PRIVATE sorbel_build_flags Qt6::Core)
target_precompile_headers(sorbel_pch PRIVATE "${CMAKE_CURRENT_LIST_DIR}/SorbelPch.h")

# The same header without the sanitizers' instrumentation, for the targets that set
# SORBEL_UNINSTRUMENTED in a sanitizer build (a header built with it is refused without it):
# the benchmarks, when a sanitizer build includes them.
if(SORBEL_SANITIZE AND SORBEL_BUILD_BENCHMARKS)
    add_library(sorbel_uninstrumented_pch OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch_dummy.cpp")
    set_target_properties(sorbel_uninstrumented_pch PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        AUTOMOC OFF
        SORBEL_UNINSTRUMENTED ON)
    target_link_libraries(sorbel_uninstrumented_pch PRIVATE sorbel_build_flags Qt6::Core)
    target_precompile_headers(sorbel_uninstrumented_pch PRIVATE "${CMAKE_CURRENT_LIST_DIR}/SorbelPch.h")
endif()

# The same header with GoogleTest added, for the test executables. GoogleMock stays out: no
# test uses it, and every unit paid for it in loading the larger header (a tenth of the header,
# and 0.9 s of compiler time for each unit). A test that needs it includes it.
if(SORBEL_BUILD_TESTS)
    add_library(sorbel_test_pch OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch_dummy.cpp")
    set_target_properties(sorbel_test_pch PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
    target_link_libraries(sorbel_test_pch PRIVATE sorbel_build_flags Qt6::Core GTest::gtest GTest::gmock)
    target_precompile_headers(sorbel_test_pch PRIVATE
        "${CMAKE_CURRENT_LIST_DIR}/SorbelPch.h" <gtest/gtest.h>)
endif()
