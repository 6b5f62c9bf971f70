#pragma once

#include <QByteArray>

namespace http_server_core_impl {

// The delimiter lines of one multipart body, built from its boundary text B.
class MultipartBoundary
{
public:
    MultipartBoundary() = default;
    explicit MultipartBoundary(const QByteArray &boundary);

    // B.
    const QByteArray &boundary() const { return m_boundary; }
    // "--" B CR LF: the line that opens the body.
    const QByteArray &firstDelimiter() const { return m_firstDelimiter; }
    // CR LF "--" B: what ends a part's content.
    const QByteArray &delimiter() const { return m_delimiter; }
    // CR LF "--" B CR LF: a delimiter followed by another part.
    const QByteArray &partDelimiter() const { return m_partDelimiter; }
    // CR LF "--" B "--" CR LF: the delimiter after the last part.
    const QByteArray &closingDelimiter() const { return m_closingDelimiter; }

private:
    QByteArray m_boundary;
    QByteArray m_firstDelimiter;
    QByteArray m_delimiter;
    QByteArray m_partDelimiter;
    QByteArray m_closingDelimiter;
};

} // namespace http_server_core_impl
