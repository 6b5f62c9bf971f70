/*
 * Collects the parts of a multipart body and hands each out as a device once the part flagged last
 * has arrived. Until then part() gives null, even for parts already stored; data() is empty
 * throughout, as the content lies in the parts' files.
 */
#include "HttpRequestMultipartRawBody.h"

#include "HttpMultipartPartDeviceImpl.h"

namespace http_server_core_impl {

HttpRequestMultipartRawBody::HttpRequestMultipartRawBody(const MultipartBoundary &boundary, QObject *parent)
    : HttpRequestBody(parent)
    , m_boundary(boundary)
{ }

bool HttpRequestMultipartRawBody::isComplete() const
{
    return !m_parts.isEmpty() && m_parts.last().last;
}

QByteArray HttpRequestMultipartRawBody::data() const
{
    return QByteArray();
}

std::unique_ptr<HttpMultipartPartDevice> HttpRequestMultipartRawBody::part(int index) const
{
    if (!isComplete() || index < 0 || index >= m_parts.size()) {
        return nullptr;
    }
    return std::make_unique<HttpMultipartPartDeviceImpl>(m_parts.at(index));
}

void HttpRequestMultipartRawBody::appendPart(const MultipartPart &part)
{
    m_parts.append(part);
}

} // namespace http_server_core_impl
