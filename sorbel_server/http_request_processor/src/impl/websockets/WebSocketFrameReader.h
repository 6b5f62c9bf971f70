#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <QtWebSockets/QWebSocketProtocol>

namespace http_request_processor_impl {

// Reads the frames that a browser sends on its event stream, as they arrive in pieces, and
// checks each against what a client may send: every frame masked, no reserved bits or
// opcodes, control frames whole and short, lengths in their shortest form, fragments in
// order, text in UTF-8, close frames with a valid code (kept as the integer it is: codes of
// applications lie beyond the framework's enumeration), frames and messages within their
// limits. The content of data messages is checked and dropped; only control frames come
// out. Memory stays within a frame header, one control payload and the UTF-8 state.
class WebSocketFrameReader
{
public:
    enum class Kind {
        // All the data given is read; nothing to act on.
        NeedMore,
        Ping,
        Pong,
        // The peer closes: answer with closeCode.
        Close,
        // The peer broke the protocol: close with closeCode and reason; read nothing more.
        Failed,
    };

    struct Result
    {
        Kind kind = Kind::NeedMore;
        // The payload of a ping or pong.
        QByteArray payload;
        // 1000 to 1003, 1007 to 1011 or 3000 to 4999 for a peer's close; the code to close
        // with after a failure.
        int closeCode = 1000;
        QString reason;
    };

    WebSocketFrameReader(quint64 maxFrameSize, quint64 maxMessageSize);

    // Reads from data until a control frame is complete, the protocol is broken or data runs
    // out; *consumed tells how many bytes it took. After Failed every call fails again.
    Result read(QByteArrayView data, qsizetype *consumed);

    // The codes that a peer's close frame may carry and that are echoed.
    static bool isValidReceivedCloseCode(int code);

private:
    Result fail(int code, const QString &reason);
    // Checks a complete header; a failure when the frame may not come.
    bool acceptHeader(Result *failure);
    // Unmasks and checks the next piece of the payload.
    bool readPayload(QByteArrayView piece, Result *failure);
    Result finishControlFrame();
    Result readCloseFrame();

    // Checks UTF-8 given in pieces (RFC 3629: no overlong forms, surrogates or code points
    // past U+10FFFF).
    struct Utf8Checker
    {
        // False once the bytes so far cannot start valid UTF-8.
        bool feed(QByteArrayView bytes);
        // At a character boundary.
        bool isComplete() const { return pending == 0; }

        int pending = 0;
        quint8 lower = 0x80;
        quint8 upper = 0xBF;
    };

    quint64 m_maxFrameSize;
    quint64 m_maxMessageSize;
    bool m_hasFailed = false;

    // The frame being read.
    char m_header[14] = {};
    int m_headerSize = 0;
    bool m_isFinal = false;
    int m_opCode = 0;
    quint64 m_payloadSize = 0;
    quint64 m_payloadRead = 0;
    quint8 m_mask[4] = {};
    QByteArray m_controlPayload;

    // The data message being read: its opcode (0 between messages), its size so far and the
    // state of its text.
    int m_messageOpCode = 0;
    quint64 m_messageSize = 0;
    Utf8Checker m_text;
};

} // namespace http_request_processor_impl
