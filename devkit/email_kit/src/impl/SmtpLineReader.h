#pragma once

#include "impl/SmtpLine.h"

#include <QByteArray>
#include <QObject>

class QIODevice;

namespace email_kit_impl {

// Cuts what an SMTP server sends into reply lines and emits each well-formed one. Lines
// whose code is not three digits from 200 to 599, or whose fourth byte is neither a space
// nor "-", are dropped silently.
//
// What a server may make the reader hold is bounded: one reply (its continuation lines, its
// last line and anything dropped in between) may take at most MaxReplySize bytes. Past that
// the reader emits replyTooLong once and reads nothing more.
class SmtpLineReader : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxReplySize = 64 * 1024;

    // Reads the device on each of its readyRead notifications.
    SmtpLineReader(QIODevice *device, QObject *parent);

    // Parses one line without its line end; false for a line that is dropped.
    static bool parseLine(const QByteArray &line, SmtpLine *out);

    // Forgets every byte received so far, also those the device still holds, and stops
    // emitting the lines of the current read. Used when TLS starts after STARTTLS: nothing
    // received in plain text may be taken for a reply of the encrypted session.
    void discardReceivedBytes();

signals:
    void ready(const SmtpLine &line);
    void replyTooLong();

public slots:
    void onDeviceReadyRead();

private:
    // Emits the complete lines of m_buffer; false once the reply limit has been passed.
    bool emitCompleteLines();
    void failReplyTooLong();

    QIODevice *m_device = nullptr;
    // Received bytes after the last complete line.
    QByteArray m_buffer;
    // Bytes of the reply in progress that have already left m_buffer.
    qsizetype m_replySize = 0;
    bool m_isStopped = false;
    // Raised by discardReceivedBytes to end the loop that emitted the line.
    bool m_isDiscarded = false;
};

} // namespace email_kit_impl
