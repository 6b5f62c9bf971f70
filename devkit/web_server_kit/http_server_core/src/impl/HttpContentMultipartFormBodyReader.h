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
// declares a Content-Length the body is held to it: no byte past it is read, a body that
// ends before its closing delimiter is malformed, and bytes after the closing delimiter up
// to it are an epilogue that is skipped. Without one the closing delimiter ends with its
// CR LF. With a charge, the body's bytes are charged to the spool budget before they are
// taken, and only the body's: an upload that needs more than the spool (or its peer's or
// account's share) can give is Unavailable.
//
// The verdict depends on the body's bytes alone, never on how they arrive.
class HttpContentMultipartFormBodyReader : public HttpContentAbstractBodyReader
{
public:
    // contentLength: the declared length, or -1 when the request declares none.
    HttpContentMultipartFormBodyReader(HttpRequestMultipartRawBody *body, const HttpServerLimits &limits,
        qint64 contentLength, HttpBudgetCharge *charge = nullptr);
    ~HttpContentMultipartFormBodyReader() override;

    HttpContentReadResult read(QIODevice *device) override;
    bool isFinished() const override;

private:
    HttpContentReadResult readBody(QIODevice *device);
    HttpContentReadResult skipEpilogue(QIODevice *device);
    // Charges what the device holds of the body (never more than the body may take) and
    // sets the bound of this read: the size bound, or, when the budget could not cover what
    // has arrived, the end of what it gave.
    void reserve(QIODevice *device);
    // The verdict on a body that needs bytes past its bound.
    HttpContentReadResult runPastBound() const;
    // Bytes of the body taken from the device so far.
    qint64 taken() const;

    QPointer<HttpRequestMultipartRawBody> m_body;
    QPointer<HttpBudgetCharge> m_charge;
    HttpServerLimits m_limits;
    std::unique_ptr<HttpContentMultipartFormBodyPartReader> m_partReader;
    qint64 m_contentLength;
    // The most the body may take: its declared length or the size limit, whichever is less.
    qint64 m_sizeBound;
    BodyEnd m_sizeEnd;
    // The bound of the current read.
    qint64 m_bound;
    BodyEnd m_end;
    bool m_isBoundByBudget = false;
    qint64 m_bytesConsumed = 0;
};

} // namespace http_server_core_impl
