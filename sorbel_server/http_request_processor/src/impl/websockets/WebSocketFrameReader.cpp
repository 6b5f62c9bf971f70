/*
 * Parses the byte stream a browser sends over a WebSocket, in pieces of whatever size, and reports
 * control frames and protocol failures; the content of data messages is checked and dropped.
 * Header bytes are gathered across calls until the header is whole, then it is judged before its
 * payload is unmasked and examined. State for the current frame is kept apart from state for the
 * current message, because control frames may arrive between the fragments of a message. A call
 * stops at the first control frame or failure, so the caller must call again with the bytes after
 * the consumed count.
 */
#include "impl/websockets/WebSocketFrameReader.h"

#include <QtEndian>

#include <algorithm>
#include <utility>

namespace http_request_processor_impl {

namespace {

constexpr int OpContinuation = 0x0;
constexpr int OpText = 0x1;
constexpr int OpBinary = 0x2;
constexpr int OpClose = 0x8;
constexpr int OpPing = 0x9;
constexpr int OpPong = 0xA;
constexpr quint64 MaxControlPayloadSize = 125;

bool isControlOpCode(int opCode)
{
    // True for 0x8 to 0xF, so the reserved codes 0xB to 0xF pass here too and acceptHeader() has
    // to refuse them itself.
    return (opCode & 0x8) != 0;
}

constexpr int CloseProtocolError = 1002;
constexpr int CloseWrongDatatype = 1007;
constexpr int CloseTooMuchData = 1009;

// How many bytes the header of a frame takes, known from its second byte.
int frameHeaderSize(quint8 secondByte)
{
    // Two fixed bytes, then 0, 2 or 8 length bytes, then 4 mask bytes when the top bit is set:
    // 0x85 gives 6, 0xFE gives 8 and 0xFF gives 14.
    const int lengthCode = secondByte & 0x7F;
    const int lengthBytes = lengthCode == 126 ? 2 : (lengthCode == 127 ? 8 : 0);
    return 2 + lengthBytes + ((secondByte & 0x80) != 0 ? 4 : 0);
}

} // namespace

// Keeps its place between calls, so a character may be split over blocks or fragments. True means
// only that nothing invalid was seen so far; whoever ends a text must also ask isComplete().
bool WebSocketFrameReader::Utf8Checker::feed(QByteArrayView bytes)
{
    for (const char character : bytes) {
        const auto byte = static_cast<quint8>(character);
        if (pending > 0) {
            if (byte < lower || byte > upper) {
                return false;
            }
            --pending;
            // Only the first byte after a lead byte can have a narrowed range. Restoring the full
            // range here also serves two-byte leads, which set no range of their own.
            lower = 0x80;
            upper = 0xBF;
            continue;
        }
        if (byte < 0x80) {
            continue;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            pending = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            pending = 2;
            // The narrowed ranges shut out overlong forms (after 0xE0 and 0xF0), surrogates (after
            // 0xED) and values above U+10FFFF (after 0xF4). For example, ED A0 is refused because
            // 0xA0 exceeds 0x9F.
            lower = byte == 0xE0 ? 0xA0 : 0x80;
            upper = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            pending = 3;
            lower = byte == 0xF0 ? 0x90 : 0x80;
            upper = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
    }
    return true;
}

bool WebSocketFrameReader::isValidReceivedCloseCode(int code)
{
    // Those of RFC 6455 that an endpoint may send, and the ranges of libraries and
    // applications.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

WebSocketFrameReader::WebSocketFrameReader(quint64 maxFrameSize, quint64 maxMessageSize)
    : m_maxFrameSize(maxFrameSize)
    , m_maxMessageSize(maxMessageSize)
{ }

// Failure is final: the flag is not reset in this code, since frame boundaries can't be trusted
// after an error.
WebSocketFrameReader::Result WebSocketFrameReader::fail(int code, const QString &reason)
{
    m_hasFailed = true;
    Result result;
    result.kind = Kind::Failed;
    result.closeCode = code;
    result.reason = reason;
    return result;
}

WebSocketFrameReader::Result WebSocketFrameReader::read(QByteArrayView data, qsizetype *consumed)
{
    *consumed = 0;
    // Later calls consume nothing and report 1002, whatever the first failure's code was.
    if (m_hasFailed) {
        return fail(CloseProtocolError, QStringLiteral("Protocol error"));
    }
    qsizetype position = 0;
    while (position < data.size()) {
        const int wanted = m_headerSize < 2 ? 2 : frameHeaderSize(static_cast<quint8>(m_header[1]));
        if (m_headerSize < wanted) {
            const qsizetype count = std::min<qsizetype>(wanted - m_headerSize, data.size() - position);
            std::copy_n(data.data() + position, count, m_header + m_headerSize);
            m_headerSize += int(count);
            position += count;
            // The second byte tells how long the header really is, so with just two bytes in hand
            // the loop goes round again for the rest. A header of exactly two bytes goes on to
            // acceptHeader(), which refuses it as unmasked.
            if (m_headerSize < wanted
                || (m_headerSize == 2 && frameHeaderSize(static_cast<quint8>(m_header[1])) > 2)) {
                continue;
            }
            Result failure;
            if (!acceptHeader(&failure)) {
                *consumed = position;
                return failure;
            }
        }
        // May be zero: a frame without payload must still reach the completion code below, even
        // when its header used up the data.
        const qsizetype count
            = qsizetype(std::min<quint64>(m_payloadSize - m_payloadRead, quint64(data.size() - position)));
        Result failure;
        if (!readPayload(data.sliced(position, count), &failure)) {
            *consumed = position + count;
            return failure;
        }
        position += count;
        if (m_payloadRead < m_payloadSize) {
            continue;
        }
        // The frame is complete.
        m_headerSize = 0;
        // Returns without touching the message fields, so a ping between two fragments leaves the
        // open message as it was.
        if (isControlOpCode(m_opCode)) {
            *consumed = position;
            return finishControlFrame();
        }
        if (m_isFinal) {
            // A character may span fragments, so an unfinished one is an error only at the final
            // frame.
            if (m_messageOpCode == OpText && !m_text.isComplete()) {
                *consumed = position;
                return fail(CloseWrongDatatype, QStringLiteral("Invalid UTF-8 text"));
            }
            m_messageOpCode = 0;
            m_messageSize = 0;
            m_text = Utf8Checker();
        }
    }
    *consumed = position;
    return Result();
}

// Runs once per frame, when the whole header is in m_header. The message fields change only after
// the checks that depend on them.
bool WebSocketFrameReader::acceptHeader(Result *failure)
{
    const auto first = static_cast<quint8>(m_header[0]);
    const auto second = static_cast<quint8>(m_header[1]);
    m_isFinal = (first & 0x80) != 0;
    m_opCode = first & 0x0F;
    const int lengthCode = second & 0x7F;
    const uchar *rest = reinterpret_cast<const uchar *>(m_header) + 2;
    if (lengthCode == 126) {
        m_payloadSize = qFromBigEndian<quint16>(rest);
        rest += 2;
    } else if (lengthCode == 127) {
        m_payloadSize = qFromBigEndian<quint64>(rest);
        rest += 8;
    } else {
        m_payloadSize = quint64(lengthCode);
    }
    m_payloadRead = 0;
    if ((second & 0x80) != 0) {
        std::copy_n(rest, 4, m_mask);
    }

    const auto protocolError = [this, failure](const QString &reason) {
        *failure = fail(CloseProtocolError, reason);
        return false;
    };
    if ((first & 0x70) != 0) {
        return protocolError(QStringLiteral("Reserved bits set"));
    }
    if ((second & 0x80) == 0) {
        return protocolError(QStringLiteral("Frame not masked"));
    }
    // A length of 100 sent in the two-byte form is refused, as is an eight-byte length with its
    // top bit set.
    if ((lengthCode == 126 && m_payloadSize < 126) || (lengthCode == 127 && m_payloadSize <= 0xFFFF)
        || (m_payloadSize >> 63) != 0) {
        return protocolError(QStringLiteral("Length not in its shortest form"));
    }
    if (isControlOpCode(m_opCode)) {
        if (m_opCode != OpClose && m_opCode != OpPing && m_opCode != OpPong) {
            return protocolError(QStringLiteral("Reserved opcode"));
        }
        if (!m_isFinal) {
            return protocolError(QStringLiteral("Fragmented control frame"));
        }
        if (m_payloadSize > MaxControlPayloadSize) {
            return protocolError(QStringLiteral("Control frame too large"));
        }
        m_controlPayload.clear();
        return true;
    }
    if (m_opCode != OpContinuation && m_opCode != OpText && m_opCode != OpBinary) {
        return protocolError(QStringLiteral("Reserved opcode"));
    }
    // m_messageOpCode is 0 exactly while no data message is open, which works because 0 is the
    // continuation code and is never stored there.
    if (m_opCode == OpContinuation && m_messageOpCode == 0) {
        return protocolError(QStringLiteral("Continuation without a message"));
    }
    if (m_opCode != OpContinuation && m_messageOpCode != 0) {
        return protocolError(QStringLiteral("New message inside a fragmented one"));
    }
    if (m_opCode != OpContinuation) {
        m_messageOpCode = m_opCode;
    }
    // Judged from the announced length, before any payload is read. Subtracting from the limit
    // avoids overflow in a sum: with a limit of 1000 and 900 counted, a frame of 200 fails because
    // it exceeds 100.
    if (m_payloadSize > m_maxFrameSize
        || m_payloadSize > m_maxMessageSize - std::min(m_messageSize, m_maxMessageSize)) {
        *failure = fail(CloseTooMuchData, QStringLiteral("Message too large"));
        return false;
    }
    m_messageSize += m_payloadSize;
    return true;
}

bool WebSocketFrameReader::readPayload(QByteArrayView piece, Result *failure)
{
    if (piece.isEmpty()) {
        return true;
    }
    const bool isControl = isControlOpCode(m_opCode);
    if (!isControl && m_messageOpCode != OpText) {
        // Binary content is not looked at.
        m_payloadRead += quint64(piece.size());
        return true;
    }
    // Unmasked in small blocks: only text is checked, and only control payloads are kept.
    char block[512];
    qsizetype done = 0;
    while (done < piece.size()) {
        const qsizetype count = std::min<qsizetype>(qsizetype(sizeof(block)), piece.size() - done);
        for (qsizetype i = 0; i < count; ++i) {
            // The mask position counts from the start of the frame, not of the block or piece:
            // after 5 bytes read, the next one uses m_mask[1].
            block[i] = char(quint8(piece[done + i]) ^ m_mask[(m_payloadRead + quint64(i)) % 4]);
        }
        if (isControl) {
            m_controlPayload.append(block, count);
        } else if (!m_text.feed(QByteArrayView(block, count))) {
            *failure = fail(CloseWrongDatatype, QStringLiteral("Invalid UTF-8 text"));
            return false;
        }
        m_payloadRead += quint64(count);
        done += count;
    }
    return true;
}

WebSocketFrameReader::Result WebSocketFrameReader::finishControlFrame()
{
    if (m_opCode == OpClose) {
        return readCloseFrame();
    }
    Result result;
    result.kind = m_opCode == OpPing ? Kind::Ping : Kind::Pong;
    // Moves the payload out and leaves the buffer empty for the next control frame.
    result.payload = std::exchange(m_controlPayload, QByteArray());
    return result;
}

WebSocketFrameReader::Result WebSocketFrameReader::readCloseFrame()
{
    const QByteArray payload = std::exchange(m_controlPayload, QByteArray());
    Result result;
    result.kind = Kind::Close;
    if (payload.isEmpty()) {
        // No status: the answer is a normal closure.
        return result;
    }
    if (payload.size() == 1) {
        return fail(CloseProtocolError, QStringLiteral("Close frame of one byte"));
    }
    // The status is the first two bytes, high byte first: 03 E8 is 1000.
    const int code = qFromBigEndian<quint16>(payload.constData());
    if (!isValidReceivedCloseCode(code)) {
        return fail(CloseProtocolError, QStringLiteral("Invalid close code"));
    }
    // A checker of its own, because m_text may be partway through a fragmented message. The reason
    // text is validated but not passed on.
    Utf8Checker reason;
    if (!reason.feed(QByteArrayView(payload).sliced(2)) || !reason.isComplete()) {
        return fail(CloseWrongDatatype, QStringLiteral("Invalid UTF-8 text"));
    }
    result.closeCode = code;
    return result;
}

} // namespace http_request_processor_impl
