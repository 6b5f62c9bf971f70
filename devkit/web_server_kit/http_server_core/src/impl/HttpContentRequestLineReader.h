/*
 * Holds the state of one request-line read. The accessors give default or empty values until
 * isFinished() is true; the stream reader then copies method and target out before it replaces
 * this reader. Each request gets a new object, so there is no way to reset one.
 */
#pragma once

#include "HttpContentAbstractReader.h"
#include "HttpRequest.h"

#include <QByteArray>

namespace http_server_core_impl {

// Reads the request line: method, target and protocol version separated by single spaces.
class HttpContentRequestLineReader : public HttpContentAbstractReader
{
public:
    explicit HttpContentRequestLineReader(qint64 maxLineSize);

    HttpContentReaderType readerType() const override { return HttpContentReaderType::RequestLine; }
    HttpContentReadResult read(QIODevice *device) override;
    bool isFinished() const override { return m_isFinished; }

    HttpRequest::Method method() const { return m_method; }
    const QByteArray &target() const { return m_target; }
    const QByteArray &version() const { return m_version; }

private:
    qint64 m_maxLineSize;
    bool m_isFinished = false;
    HttpRequest::Method m_method = HttpRequest::Get;
    QByteArray m_target;
    QByteArray m_version;
};

} // namespace http_server_core_impl
