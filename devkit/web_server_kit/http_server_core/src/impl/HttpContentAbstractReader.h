#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace http_server_core_impl {

// Which step of a request a finished content reader has completed.
enum class HttpContentReaderType {
    RequestLine = 0,
    Headers = 1,
    Body = 2,
};

// The outcome of one read call: Ok (the reader may still wait for data), Malformed (bad
// syntax, or a device that cannot be read), TooLarge (a size limit was passed) or
// Unavailable (what the server may hold for all its peers, or the peer's share of it, is
// taken).
enum class HttpContentReadResult {
    Ok = 0,
    Malformed = 1,
    TooLarge = 2,
    Unavailable = 3,
};

// One step of reading a request from a device that never blocks: each read takes what the
// device already holds and returns; it is called again when more data has arrived.
class HttpContentAbstractReader
{
public:
    HttpContentAbstractReader() = default;
    virtual ~HttpContentAbstractReader() = default;
    HttpContentAbstractReader(const HttpContentAbstractReader &) = delete;
    HttpContentAbstractReader &operator=(const HttpContentAbstractReader &) = delete;

    virtual HttpContentReaderType readerType() const = 0;
    virtual HttpContentReadResult read(QIODevice *device) = 0;
    virtual bool isFinished() const = 0;

    // Reads one line that ends in CR LF and is at most maxSize bytes long, line end
    // included, into line (without its CR LF). Ok with *complete false: no line end yet
    // and fewer than maxSize bytes waiting. TooLarge: the line is longer than maxSize, also
    // before its end has arrived (maxSize bytes without a line end among them). Malformed: an unreadable
    // device, a line that ends in LF alone, or a CR or NUL inside the line.
    static HttpContentReadResult readLine(
        QIODevice *device, qint64 maxSize, QByteArray *line, bool *complete, qint64 *lineSize = nullptr);
    // Takes up to maxSize of the bytes the device holds now and drops them; returns how many
    // were taken (0 when it holds none yet), or -1 when the device cannot be read. Unlike the
    // framework's skip, it never asks an encrypted or unbuffered socket for bytes that have
    // not arrived, so how the peer's bytes were cut never makes it fail.
    static qint64 discard(QIODevice *device, qint64 maxSize);
};

} // namespace http_server_core_impl
