# Uses ccache when it is installed. The base directory makes cached objects reusable
# from a clone in another folder: absolute paths below the source tree are hashed as
# relative ones, and the working directory is left out of the hash.
find_program(SORBEL_CCACHE_PROGRAM ccache)
if(SORBEL_CCACHE_PROGRAM)
    set(_sorbel_ccache_launcher
        ${CMAKE_COMMAND} -E env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=true"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        ${SORBEL_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_sorbel_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_sorbel_ccache_launcher})
endif()
