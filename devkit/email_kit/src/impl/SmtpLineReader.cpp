/*
 * Turns the bytes a device delivers into parsed SMTP reply lines. Each readyRead pulls the device
 * in chunks into m_buffer, emitCompleteLines cuts that at line feeds, and parseLine decides which
 * lines go out through ready. Receivers run inside that emit and may discard what is buffered, so
 * both loops test their two flags again after each line.
 */
#include "impl/SmtpLineReader.h"

#include <QIODevice>

namespace email_kit_impl {

namespace {

constexpr qint64 SmtpLineReaderChunkSize = 16 * 1024;

bool isSmtpWhiteSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

} // namespace

SmtpLineReader::SmtpLineReader(QIODevice *device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{
    connect(m_device, &QIODevice::readyRead, this, &SmtpLineReader::onDeviceReadyRead);
}

bool SmtpLineReader::parseLine(const QByteArray &line, SmtpLine *out)
{
    if (line.size() < 3) {
        return false;
    }
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const char digit = line.at(i);
        if (digit < '0' || digit > '9') {
            return false;
        }
        code = code * 10 + (digit - '0');
    }
    if (code < 200 || code > 599) {
        return false;
    }
    if (line.size() == 3) {
        *out = SmtpLine(true, code);
        return true;
    }
    bool isLastLine = false;
    if (line.at(3) == ' ') {
        isLastLine = true;
    } else if (line.at(3) != '-') {
        return false;
    }
    // Offset 4 is past the code and its separator. "250-SIZE 1000" gives "SIZE" and "1000", the
    // one white space byte between them being dropped; "250 " gives two empty strings.
    qsizetype end = 4;
    while (end < line.size() && !isSmtpWhiteSpace(line.at(end))) {
        ++end;
    }
    const QString firstWord = QString::fromUtf8(line.constData() + 4, end - 4);
    // A bare "250-" is dropped, but a bare "250 " is kept: it ends the reply, and a waiting
    // receiver needs it.
    if (!isLastLine && firstWord.isEmpty()) {
        return false;
    }
    const QString rest = end < line.size() ? QString::fromUtf8(line.mid(end + 1)) : QString();
    *out = SmtpLine(isLastLine, code, firstWord, rest);
    return true;
}

void SmtpLineReader::discardReceivedBytes()
{
    m_buffer.clear();
    m_replySize = 0;
    m_isDiscarded = true;
    while (m_device->bytesAvailable() > 0) {
        if (m_device->read(SmtpLineReaderChunkSize).isEmpty()) {
            break;
        }
    }
}

void SmtpLineReader::onDeviceReadyRead()
{
    // A discard ends just the read it interrupts; without this reset the lines of the next one
    // would not be emitted.
    m_isDiscarded = false;
    while (!m_isStopped && !m_isDiscarded && m_device->bytesAvailable() > 0) {
        const QByteArray chunk = m_device->read(SmtpLineReaderChunkSize);
        if (chunk.isEmpty()) {
            return;
        }
        m_buffer.append(chunk);
        if (!emitCompleteLines()) {
            return;
        }
    }
}

bool SmtpLineReader::emitCompleteLines()
{
    qsizetype start = 0;
    while (!m_isStopped && !m_isDiscarded) {
        const qsizetype lineFeed = m_buffer.indexOf('\n', start);
        if (lineFeed < 0) {
            break;
        }
        const qsizetype lineSize = lineFeed + 1 - start;
        // Counted with its line end and before parsing, so dropped lines use up the limit too.
        m_replySize += lineSize;
        if (m_replySize > MaxReplySize) {
            failReplyTooLong();
            return false;
        }
        // The line without its line end: CR LF, or a bare LF from a lenient server.
        qsizetype textSize = lineSize - 1;
        if (textSize > 0 && m_buffer.at(lineFeed - 1) == '\r') {
            --textSize;
        }
        const QByteArray text = m_buffer.mid(start, textSize);
        start = lineFeed + 1;
        SmtpLine line;
        if (!parseLine(text, &line)) {
            continue;
        }
        if (line.isLastLine()) {
            m_replySize = 0;
        }
        emit ready(line);
    }
    if (m_isStopped) {
        return false;
    }
    if (m_isDiscarded) {
        // discardReceivedBytes emptied the buffer from inside a receiver.
        return true;
    }
    m_buffer.remove(0, start);
    // The unfinished tail counts as well, which bounds a server that sends no line feed: 60000
    // bytes counted plus a tail of 6000 pass the 65536 allowed.
    if (m_replySize + m_buffer.size() > MaxReplySize) {
        failReplyTooLong();
        return false;
    }
    return true;
}

void SmtpLineReader::failReplyTooLong()
{
    m_isStopped = true;
    m_buffer.clear();
    m_replySize = 0;
    emit replyTooLong();
}

} // namespace email_kit_impl
