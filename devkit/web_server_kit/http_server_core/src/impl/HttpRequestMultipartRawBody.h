#pragma once

#include "HttpRequestBody.h"
#include "MultipartBoundary.h"
#include "MultipartPart.h"

#include <QList>

namespace http_server_core_impl {

// A multipart/form-data body: its parts in arrival order, each in a temporary file.
// Complete when the last part has arrived.
class HttpRequestMultipartRawBody : public HttpRequestBody
{
    Q_OBJECT

public:
    HttpRequestMultipartRawBody(const MultipartBoundary &boundary, QObject *parent);

    bool isComplete() const override;
    QByteArray data() const override;
    std::unique_ptr<HttpMultipartPartDevice> part(int index) const override;

    void appendPart(const MultipartPart &part);
    const MultipartBoundary &boundary() const { return m_boundary; }
    int partCount() const { return int(m_parts.size()); }

private:
    MultipartBoundary m_boundary;
    QList<MultipartPart> m_parts;
};

} // namespace http_server_core_impl
