#pragma once

#include "HttpContentAbstractBodyReader.h"
#include "HttpRequestRawBody.h"

#include <QPointer>

namespace http_server_core_impl {

// Reads exactly the expected number of body bytes; bytes beyond stay for the next request.
class HttpContentDefinedSizeBodyReader : public HttpContentAbstractBodyReader
{
public:
    explicit HttpContentDefinedSizeBodyReader(HttpRequestRawBody *body);

    HttpContentReadResult read(QIODevice *device) override;
    bool isFinished() const override;

private:
    QPointer<HttpRequestRawBody> m_body;
};

} // namespace http_server_core_impl
