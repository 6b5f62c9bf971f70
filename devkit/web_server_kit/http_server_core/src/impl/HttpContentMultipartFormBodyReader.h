#pragma once

#include "HttpContentAbstractBodyReader.h"
#include "HttpRequestMultipartRawBody.h"
#include "HttpServerBudget.h"
#include "HttpServerLimits.h"

#include <QPointer>

#include <memory>

namespace http_server_core_impl {

class HttpContentMultipartFormBodyPartReader;

// Reads a multipart/form-data body: the opening delimiter line, then part after part until
// the closing delimiter, within the part count and body size limits. When the request
// declares a Content-Length the body is held to it: it may not run past it, and bytes left
// after the closing delimiter up to it are an epilogue that is skipped. With a charge, the
// bytes are charged to the spool budget as they are taken from the device; an upload that
// the spool (or its peer's or account's share) cannot take any more is Unavailable.
class HttpContentMultipartFormBodyReader : public HttpContentAbstractBodyReader
{
public:
    // contentLength: the declared length, or -1 when the request declares none.
    HttpContentMultipartFormBodyReader(HttpRequestMultipartRawBody *body, const HttpServerLimits &limits,
        qint64 contentLength, HttpBudgetCharge *charge = nullptr);
    ~HttpContentMultipartFormBodyReader() override;

    HttpContentReadResult read(QIODevice *device) override;
    bool isFinished() const override;

    // The body ended with its closing delimiter but without the CR LF after it.
    bool isClosingLineEndPending() const { return m_isClosingLineEndPending && m_contentLength < 0; }

private:
    HttpContentReadResult skipEpilogue(QIODevice *device);
    // Charges what the device holds of the body before the body reads it.
    bool chargeAvailable(QIODevice *device);

    QPointer<HttpRequestMultipartRawBody> m_body;
    QPointer<HttpBudgetCharge> m_charge;
    HttpServerLimits m_limits;
    std::unique_ptr<HttpContentMultipartFormBodyPartReader> m_partReader;
    qint64 m_budget;
    qint64 m_contentLength;
    qint64 m_bytesConsumed = 0;
    bool m_isClosingLineEndPending = false;
};

} // namespace http_server_core_impl
