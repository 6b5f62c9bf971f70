# The browser client's files, zipped at build time with CMake's own archiver (entries
# deflated, in a fixed order and with a fixed time, so that equal sources give an equal
# archive) and embedded as the resource
# ":/http_request_processor_impl/sorbel_web_client.zip", stored without further compression.
# Included by the component's CMakeLists.txt after its library target exists.
#
# Beside the client's own files the archive holds two scripts from Debian packages, copied in
# here (with their licence texts) and never kept as copies in the source tree: the HTML
# sanitiser (node-dompurify) and the Markdown renderer (libjs-marked).
set(_sorbel_web_client_source_dir "${CMAKE_CURRENT_LIST_DIR}")
set(_sorbel_web_client_archive_dir "${CMAKE_CURRENT_BINARY_DIR}/web_client")
set(_sorbel_web_client_stage_dir "${_sorbel_web_client_archive_dir}/stage")
set(_sorbel_web_client_archive "${_sorbel_web_client_archive_dir}/sorbel_web_client.zip")

file(GLOB_RECURSE _sorbel_web_client_own_files CONFIGURE_DEPENDS
    RELATIVE "${_sorbel_web_client_source_dir}"
    "${_sorbel_web_client_source_dir}/sorbel_web_client/*")

# Debian's scripts: (package, installed script, licence text, name inside the archive).
set(_sorbel_web_client_packaged_scripts
    "node-dompurify|/usr/share/nodejs/dompurify/dist/purify.es.js|/usr/share/doc/node-dompurify/copyright|purify.es.js"
    "libjs-marked|/usr/share/javascript/marked/marked.umd.min.js|/usr/share/doc/libjs-marked/copyright|marked.umd.min.js")
set(_sorbel_web_client_packaged_files)
set(_sorbel_web_client_packaged_sources)
foreach(_entry IN LISTS _sorbel_web_client_packaged_scripts)
    string(REPLACE "|" ";" _entry "${_entry}")
    list(GET _entry 0 _package)
    list(GET _entry 1 _script)
    list(GET _entry 2 _licence)
    list(GET _entry 3 _name)
    foreach(_file IN ITEMS "${_script}" "${_licence}")
        if(NOT EXISTS "${_file}")
            message(FATAL_ERROR "${_file} is missing: install the Debian package ${_package} "
                "with scripts/install-dependencies.sh")
        endif()
    endforeach()
    set(_relative_script "sorbel_web_client/static/js/${_name}")
    # The script's source-map comment names a file that the archive does not hold.
    file(READ "${_script}" _content)
    string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*" "" _content "${_content}")
    file(WRITE "${_sorbel_web_client_stage_dir}/${_relative_script}.new" "${_content}")
    file(COPY_FILE "${_sorbel_web_client_stage_dir}/${_relative_script}.new"
        "${_sorbel_web_client_stage_dir}/${_relative_script}" ONLY_IF_DIFFERENT)
    file(REMOVE "${_sorbel_web_client_stage_dir}/${_relative_script}.new")
    file(COPY_FILE "${_licence}" "${_sorbel_web_client_stage_dir}/${_relative_script}.LICENSE.txt"
        ONLY_IF_DIFFERENT)
    list(APPEND _sorbel_web_client_packaged_files "${_relative_script}" "${_relative_script}.LICENSE.txt")
    list(APPEND _sorbel_web_client_packaged_sources "${_script}" "${_licence}")
endforeach()
# A new version of a package configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_sorbel_web_client_packaged_sources})

set(_sorbel_web_client_files ${_sorbel_web_client_own_files} ${_sorbel_web_client_packaged_files})
list(SORT _sorbel_web_client_files)
set(_sorbel_web_client_copy_commands)
foreach(_file IN LISTS _sorbel_web_client_own_files)
    list(APPEND _sorbel_web_client_copy_commands COMMAND "${CMAKE_COMMAND}" -E copy_if_different
        "${_sorbel_web_client_source_dir}/${_file}" "${_sorbel_web_client_stage_dir}/${_file}")
endforeach()
list(TRANSFORM _sorbel_web_client_own_files PREPEND "${_sorbel_web_client_source_dir}/"
    OUTPUT_VARIABLE _sorbel_web_client_own_file_paths)
list(TRANSFORM _sorbel_web_client_packaged_files PREPEND "${_sorbel_web_client_stage_dir}/"
    OUTPUT_VARIABLE _sorbel_web_client_packaged_file_paths)

add_custom_command(OUTPUT "${_sorbel_web_client_archive}"
    ${_sorbel_web_client_copy_commands}
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${_sorbel_web_client_archive}" --format=zip
        "--mtime=2000-01-01 00:00:00 UTC" -- ${_sorbel_web_client_files}
    WORKING_DIRECTORY "${_sorbel_web_client_stage_dir}"
    DEPENDS ${_sorbel_web_client_own_file_paths} ${_sorbel_web_client_packaged_file_paths}
    COMMENT "Zipping the browser client"
    VERBATIM)

qt_add_resources(http_request_processor sorbel_web_client_archive
    PREFIX "/http_request_processor_impl"
    BASE "${_sorbel_web_client_archive_dir}"
    OPTIONS --no-compress
    FILES "${_sorbel_web_client_archive}")
