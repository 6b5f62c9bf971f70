#pragma once

#include "HttpRequestBody.h"

#include <QByteArray>

namespace http_server_core_impl {

// A body held in memory: complete when Content-Length bytes have arrived. It grows as the
// bytes arrive; nothing is reserved for bytes that have not been sent.
class HttpRequestRawBody : public HttpRequestBody
{
    Q_OBJECT

public:
    HttpRequestRawBody(qint64 expectedSize, QObject *parent);

    bool isComplete() const override;
    QByteArray data() const override;
    std::unique_ptr<HttpMultipartPartDevice> part(int index) const override;

    void append(const QByteArray &bytes);
    qint64 expectedSize() const { return m_expectedSize; }
    qint64 size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    qint64 m_expectedSize;
};

} // namespace http_server_core_impl
