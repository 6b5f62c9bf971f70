#pragma once

#include <QByteArray>
#include <QByteArrayView>

// One frame of the frame protocol: a 16-byte header (the signature, the payload length and
// the payload checksum, both 32-bit little-endian) followed by the payload.
class DataFrame
{
public:
    // The largest payload every connection accepts.
    static constexpr int DefaultMaxDataLength = 8 * 1024 * 1024;
    static constexpr int SignatureLength = 8;
    static constexpr int HeaderLength = 16;

    // The eight bytes every frame starts with (no terminator on the wire). Protocol detection
    // compares the first bytes of a new connection with them.
    static constexpr char SignatureText[] = "REDODED:";
    static constexpr QByteArrayView signature() { return QByteArrayView(SignatureText, SignatureLength); }

    // The null frame.
    DataFrame() = default;
    explicit DataFrame(const QByteArray &data);

    bool isNull() const { return m_isNull; }
    QByteArray data() const { return m_data; }

    // The wire form: header and payload.
    QByteArray toByteArray() const;

    // Takes at most one frame from the front of the buffer and removes what it consumed.
    // Returns a null frame when the buffer holds no complete valid frame: callers read
    // until a null frame comes back. Damaged data (bytes before a signature, a signature
    // with a length outside 0..maxDataLength, a frame with a wrong checksum) is dropped and
    // logged, and reading resumes with the bytes after it. Bytes that can never become part
    // of a frame are dropped silently, so a stream without signatures costs at most
    // SignatureLength - 1 bytes of buffer and no log line, and no byte is scanned twice for a
    // signature.
    static DataFrame readFrom(QByteArray *buffer, int maxDataLength);

    // The payload checksum: h = h * 31 + b over the bytes taken as signed 8-bit values,
    // with 32-bit wrap-around.
    static qint32 checksum(QByteArrayView data);

    friend bool operator==(const DataFrame &a, const DataFrame &b)
    {
        return a.m_isNull == b.m_isNull && a.m_data == b.m_data;
    }

private:
    bool m_isNull = true;
    QByteArray m_data;
};
