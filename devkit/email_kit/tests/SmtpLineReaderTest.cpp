/*
 * Feeds bytes to the SMTP line reader through an in-memory device and checks which lines come out,
 * how they are split, and when the reader stops. The device signals each append synchronously, so
 * everything the reader emits has been recorded by the time receive() returns and no event loop is
 * needed. The cases run from single lines through reads that cut or join lines to discarding and
 * the size limit of a reply.
 */
#include <gtest/gtest.h>

#include "impl/SmtpLineReader.h"
#include "test_support/QtPrinters.h"

#include <QIODevice>

using email_kit_impl::SmtpLine;
using email_kit_impl::SmtpLineReader;

namespace {

// A device that hands out what the test appends, one readyRead per append, like a socket
// receiving network reads.
class SmtpLineReaderTestPipe : public QIODevice
{
public:
    // A QIODevice refuses reads until it is open. Without the Unbuffered flag it may also move
    // more bytes into its own buffer than the reader asked for.
    SmtpLineReaderTestPipe() { open(QIODevice::ReadOnly); }

    void receive(const QByteArray &bytes)
    {
        m_bytes.append(bytes);
        emit readyRead();
    }
    // Bytes can be in two places, still in m_bytes or already in the buffer of QIODevice. Leaving
    // out the base class's share would hide the latter from a reader that asks how much is left.
    qint64 bytesAvailable() const override { return m_bytes.size() + QIODevice::bytesAvailable(); }
    // Counts only what QIODevice hasn't fetched yet.
    qint64 heldBytes() const { return m_bytes.size(); }

protected:
    // Takes the bytes from the front, so each is handed out once. With nothing left it returns 0,
    // which means no data for now, and not -1, which would report an error.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 size = qMin(maxSize, qint64(m_bytes.size()));
        memcpy(data, m_bytes.constData(), size_t(size));
        m_bytes.remove(0, size);
        return size;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
};

struct SmtpLineReaderTestProbe
{
    SmtpLineReaderTestProbe()
        : reader(&pipe, nullptr)
    {
        QObject::connect(
            &reader, &SmtpLineReader::ready, [this](const SmtpLine &line) { lines.append(line); });
        QObject::connect(&reader, &SmtpLineReader::replyTooLong, [this] { ++tooLong; });
    }

    // Declared before the reader, which is constructed with its address and must be destroyed
    // before it.
    SmtpLineReaderTestPipe pipe;
    SmtpLineReader reader;
    QList<SmtpLine> lines;
    int tooLong = 0;
};

} // namespace

TEST(SmtpLineReader, ParsesOrDropsEachLine)
{
    struct Case
    {
        QByteArray received;
        // False means that the line is dropped silently: it produces no SmtpLine at all, not an
        // invalid one.
        bool isEmitted;
        SmtpLine line;
    };
    // Codes from 200 to 599 pass, followed by a space, a hyphen or the end of the line. The text
    // is split at its first blank or tab only, so "smtp.test  ESMTP  ready" gives "smtp.test" and
    // " ESMTP  ready", with the second blank kept. After a hyphen some text must follow at once;
    // after a space it may be missing.
    const std::vector<Case> cases = {
        {"250-AUTH PLAIN LOGIN\r\n", true, SmtpLine(false, 250, "AUTH", "PLAIN LOGIN")},
        {"250 \r\n", true, SmtpLine(true, 250, "", "")},
        {"354\r\n", true, SmtpLine(true, 354)},
        {"220 smtp.test  ESMTP  ready\r\n", true, SmtpLine(true, 220, "smtp.test", " ESMTP  ready")},
        {"250-SIZE\r\n", true, SmtpLine(false, 250, "SIZE", "")},
        {"250 a\tb\r\n", true, SmtpLine(true, 250, "a", "b")},
        {"334 VXNlcm5hbWU6\r\n", true, SmtpLine(true, 334, "VXNlcm5hbWU6", "")},
        {"250 Grüße aus\r\n", true, SmtpLine(true, 250, QStringLiteral("Grüße"), "aus")},
        {"599 x\r\n", true, SmtpLine(true, 599, "x", "")},
        {"200 x\r\n", true, SmtpLine(true, 200, "x", "")},
        // A lenient server's bare line feed ends the line without costing a character.
        {"354\n", true, SmtpLine(true, 354)},
        {"250 OK\n", true, SmtpLine(true, 250, "OK", "")},
        {"250-\r\n", false, {}},
        {"250- x\r\n", false, {}},
        {"199 x\r\n", false, {}},
        {"600 x\r\n", false, {}},
        {"ABC x\r\n", false, {}},
        {"25\r\n", false, {}},
        {"+50 x\r\n", false, {}},
        {" 250 x\r\n", false, {}},
        {"250x\r\n", false, {}},
        {"250_x\r\n", false, {}},
        {"\r\n", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.received.toStdString());
        // A fresh reader for each case, so that no leftover bytes or state pass from one to the
        // next.
        SmtpLineReaderTestProbe probe;
        probe.pipe.receive(c.received);
        ASSERT_EQ(probe.lines.size(), c.isEmitted ? 1 : 0);
        if (c.isEmitted) {
            EXPECT_TRUE(probe.lines.at(0).isValid());
            EXPECT_EQ(probe.lines.at(0), c.line) << probe.lines.at(0).toString().toStdString();
        }
    }
}

TEST(SmtpLineReader, CutsLinesAcrossAndWithinReads)
{
    SmtpLineReaderTestProbe probe;
    probe.pipe.receive("250-smtp.test\r\n250 HELP\r\n");
    ASSERT_EQ(probe.lines.size(), 2);
    EXPECT_EQ(probe.lines.at(0), SmtpLine(false, 250, "smtp.test", ""));
    EXPECT_EQ(probe.lines.at(1), SmtpLine(true, 250, "HELP", ""));

    probe.pipe.receive("235 Authen");
    EXPECT_EQ(probe.lines.size(), 2);
    // The CR alone doesn't finish a line; the reader must keep "235 Authenticated\r" until the
    // line feed arrives in a read of its own.
    probe.pipe.receive("ticated\r");
    EXPECT_EQ(probe.lines.size(), 2);
    probe.pipe.receive("\n");
    ASSERT_EQ(probe.lines.size(), 3);
    EXPECT_EQ(probe.lines.at(2), SmtpLine(true, 235, "Authenticated", ""));
}

TEST(SmtpLineReader, DiscardingStopsTheLinesOfTheCurrentRead)
{
    SmtpLineReaderTestProbe probe;
    // Connected after the probe's own slot, and slots run in the order of connection, so the 220
    // line is recorded before the rest is discarded.
    QObject::connect(&probe.reader, &SmtpLineReader::ready, [&probe](const SmtpLine &line) {
        if (line.code() == 220) {
            probe.reader.discardReceivedBytes();
        }
    });
    // One read holds the real line, a complete second line and the start of a third. Discarding
    // from within the signal must stop the loop over this read and also drop the unfinished "250
    // inj", which would otherwise be glued to the front of the next read.
    probe.pipe.receive("220 Go ahead\r\n220 injected\r\n250 inj");
    ASSERT_EQ(probe.lines.size(), 1);
    EXPECT_EQ(probe.pipe.heldBytes(), 0);
    probe.pipe.receive("250 fresh\r\n");
    ASSERT_EQ(probe.lines.size(), 2);
    EXPECT_EQ(probe.lines.at(1), SmtpLine(true, 250, "fresh", ""));
}

TEST(SmtpLineReader, BoundsWhatOneReplyMayHold)
{
    // Just under the limit: a long reply of continuation lines is fine, and the count starts
    // again with the next reply.
    {
        SmtpLineReaderTestProbe probe;
        const QByteArray line = "250-" + QByteArray(90, 'x') + "\r\n"; // 96 bytes
        // For a limit of 65536 bytes, 65536 / 96 is 682, less one is 681 lines. They take 65376
        // bytes, and the 8 of "250 OK" with its line end bring the reply to 65384, just below the
        // limit.
        const int count = int(SmtpLineReader::MaxReplySize / line.size()) - 1;
        for (int round = 0; round < 2; ++round) {
            // Two rounds together are well over the limit, so the second passes only if the last
            // line of the first has reset the count.
            probe.pipe.receive(line.repeated(count) + "250 OK\r\n");
        }
        EXPECT_EQ(probe.tooLong, 0);
        EXPECT_EQ(probe.lines.size(), 2 * (count + 1));
    }
    struct Case
    {
        const char *name;
        QByteArray received;
    };
    // The limit applies to bytes received and not to lines emitted: the first case has no line end
    // at all, and in the third each line is dropped, yet its 90000 bytes still count.
    const std::vector<Case> cases = {
        {"a line that never ends", QByteArray(SmtpLineReader::MaxReplySize + 1, 'x')},
        {"100,000 continuation lines", QByteArray("250-X\r\n").repeated(100000) + "250 OK\r\n"},
        {"garbage lines without a last line", QByteArray("garbage\r\n").repeated(10000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpLineReaderTestProbe probe;
        // In network-sized pieces, as a socket would hand them over.
        for (qsizetype offset = 0; offset < c.received.size() && probe.tooLong == 0; offset += 1400) {
            probe.pipe.receive(c.received.mid(offset, 1400));
        }
        EXPECT_EQ(probe.tooLong, 1);
        // The shortest line emitted here, "250-X" with its line end, has 7 bytes, so lines times
        // seven can't exceed the limit unless lines were emitted beyond it.
        EXPECT_LE(probe.lines.size() * 7, SmtpLineReader::MaxReplySize);
        // Nothing more is read or emitted afterwards.
        const qsizetype emitted = probe.lines.size();
        // A well-formed last line doesn't revive the reader: after the limit is passed it stays
        // silent and doesn't report the excess a second time.
        probe.pipe.receive("250 OK\r\n");
        EXPECT_EQ(probe.lines.size(), emitted);
        EXPECT_EQ(probe.tooLong, 1);
    }
}
