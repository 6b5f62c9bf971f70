/*
 * Precomputes each delimiter of a multipart body from its boundary text.
 */
#include "MultipartBoundary.h"

namespace http_server_core_impl {

// Expects the boundary without leading dashes: "ab" gives a first delimiter of "--ab" CR LF.
MultipartBoundary::MultipartBoundary(const QByteArray &boundary)
    : m_boundary(boundary)
    , m_firstDelimiter("--" + boundary + "\r\n")
    , m_delimiter("\r\n--" + boundary)
    , m_partDelimiter("\r\n--" + boundary + "\r\n")
    , m_closingDelimiter("\r\n--" + boundary + "--\r\n")
{ }

} // namespace http_server_core_impl
