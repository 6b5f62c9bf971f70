/*
 * Gathers body bytes and releases them through data() only when their count equals the expected
 * size exactly. With size 0 the body is complete from the start, as for a GET.
 */
#include "HttpRequestRawBody.h"

#include "HttpMultipartPartDevice.h"

namespace http_server_core_impl {

HttpRequestRawBody::HttpRequestRawBody(qint64 expectedSize, QObject *parent)
    : HttpRequestBody(parent)
    , m_expectedSize(expectedSize)
{ }

bool HttpRequestRawBody::isComplete() const
{
    return m_bytes.size() == m_expectedSize;
}

QByteArray HttpRequestRawBody::data() const
{
    return isComplete() ? m_bytes : QByteArray();
}

std::unique_ptr<HttpMultipartPartDevice> HttpRequestRawBody::part(int) const
{
    return nullptr;
}

void HttpRequestRawBody::append(const QByteArray &bytes)
{
    m_bytes.append(bytes);
}

} // namespace http_server_core_impl
