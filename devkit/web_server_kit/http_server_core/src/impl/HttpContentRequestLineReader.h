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

    // Lets the reader drop one CR LF in front of the line: the line end of a multipart
    // closing delimiter that arrived after its body had been taken as complete.
    void setSkipLeadingLineEnd(bool skip) { m_skipLeadingLineEnd = skip; }

    HttpRequest::Method method() const { return m_method; }
    const QByteArray &target() const { return m_target; }
    const QByteArray &version() const { return m_version; }

private:
    qint64 m_maxLineSize;
    bool m_isFinished = false;
    bool m_skipLeadingLineEnd = false;
    HttpRequest::Method m_method = HttpRequest::Get;
    QByteArray m_target;
    QByteArray m_version;
};

} // namespace http_server_core_impl
