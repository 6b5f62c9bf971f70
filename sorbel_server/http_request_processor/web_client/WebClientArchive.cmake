# The browser client's files, zipped at build time with CMake's own archiver (entries
# deflated, in a fixed order and with a fixed time, so that equal sources give an equal
# archive) and embedded as the resource
# ":/http_request_processor_impl/sorbel_web_client.zip", stored without further compression.
# Included by the component's CMakeLists.txt after its library target exists.
set(_sorbel_web_client_source_dir "${CMAKE_CURRENT_LIST_DIR}")
set(_sorbel_web_client_archive_dir "${CMAKE_CURRENT_BINARY_DIR}/web_client")
set(_sorbel_web_client_archive "${_sorbel_web_client_archive_dir}/sorbel_web_client.zip")

file(GLOB_RECURSE _sorbel_web_client_files CONFIGURE_DEPENDS
    RELATIVE "${_sorbel_web_client_source_dir}"
    "${_sorbel_web_client_source_dir}/sorbel_web_client/*")
list(SORT _sorbel_web_client_files)
list(TRANSFORM _sorbel_web_client_files PREPEND "${_sorbel_web_client_source_dir}/"
    OUTPUT_VARIABLE _sorbel_web_client_file_paths)

add_custom_command(OUTPUT "${_sorbel_web_client_archive}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_sorbel_web_client_archive_dir}"
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${_sorbel_web_client_archive}" --format=zip
        "--mtime=2000-01-01 00:00:00 UTC" -- ${_sorbel_web_client_files}
    WORKING_DIRECTORY "${_sorbel_web_client_source_dir}"
    DEPENDS ${_sorbel_web_client_file_paths}
    COMMENT "Zipping the browser client"
    VERBATIM)

qt_add_resources(http_request_processor sorbel_web_client_archive
    PREFIX "/http_request_processor_impl"
    BASE "${_sorbel_web_client_archive_dir}"
    OPTIONS --no-compress
    FILES "${_sorbel_web_client_archive}")

# The WebSocket events name rooms as each user sees them (the engine toolkit's display names).
target_link_libraries(http_request_processor PUBLIC engine_toolkit)
