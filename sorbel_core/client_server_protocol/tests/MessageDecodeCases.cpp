/*
 * Builds argument lists and runs table rows through two decoding paths. For a row,
 * checkDecodeCases calls the class's own fromArgs, compares log, null state, text and written
 * arguments with the row, and then sends the same list in wire form through
 * NetworkMessage::createFromByteArray. The first result is the reference for the second, so the
 * order matters. Log lines are compared as one joined text, so an extra, lost or reordered line
 * fails the row.
 */
#include "MessageDecodeCases.h"

#include "test_support/LogCapture.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <string>

namespace message_cases {

using client_server_protocol::NetworkMessage;
using test_support::LogCapture;

// Returning the same object lets calls be chained on a temporary within one expression; the
// conversion to ArgList copies the list out before the temporary dies. The order of calls is the
// order of the elements.
Args &Args::boolean(bool value)
{
    m_args.appendBool(value);
    return *this;
}

Args &Args::int8(qint8 value)
{
    m_args.appendInt8(value);
    return *this;
}

Args &Args::int16(qint16 value)
{
    m_args.appendInt16(value);
    return *this;
}

Args &Args::int32(qint32 value)
{
    m_args.appendInt32(value);
    return *this;
}

Args &Args::int64(qint64 value)
{
    m_args.appendInt64(value);
    return *this;
}

Args &Args::int64List(const QList<qint64> &values)
{
    m_args.appendInt64List(values);
    return *this;
}

Args &Args::byteArray(const QByteArray &bytes)
{
    m_args.appendByteArray(bytes);
    return *this;
}

Args &Args::string(const QString &text)
{
    m_args.appendString(text);
    return *this;
}

QByteArray packedIds(const QList<qint64> &ids)
{
    QByteArray bytes;
    for (qint64 id : ids) {
        char packed[8];
        qToLittleEndian(id, packed);
        bytes.append(packed, 8);
    }
    return bytes;
}

QString wrongArgsLine(const ArgList &args)
{
    // The list's text is streamed as a string, so it stands in double quotes.
    return QStringLiteral("Wrong args: \"") + args.toString() + QLatin1Char('"');
}

namespace {

QStringList expectedLines(const DecodeCase &row)
{
    QStringList lines;
    for (const QString &line : row.logLines) {
        lines << (line == WrongArgs ? wrongArgsLine(row.args) : line);
    }
    return lines;
}

// One line per entry, for readable failure messages.
std::string linesText(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

std::string loggedLines(const LogCapture &log)
{
    QStringList lines;
    for (const test_support::CapturedLogLine &line : log.lines()) {
        // Severity is checked here because the joined text returned below carries only the
        // messages.
        EXPECT_EQ(line.type, QtCriticalMsg) << line.text.toStdString();
        lines << line.text;
    }
    return linesText(lines);
}

QByteArray wireForm(client_server_protocol::NetworkMessageType type, const ArgList &args)
{
    QByteArray bytes(2, '\0');
    // The code goes out as two little-endian bytes, so LogoutResponse, 160, becomes a0 00 ahead of
    // the arguments. No compression mark is written, so rows take the plain path.
    qToLittleEndian(quint16(type.value()), bytes.data());
    return bytes + args.toByteArray();
}

} // namespace

void checkDecodeCases(const QList<DecodeCase> &cases)
{
    for (const DecodeCase &row : cases) {
        SCOPED_TRACE(row.name.toStdString());
        // A failed ASSERT leaves the whole function, so a row without decode also skips the rows
        // after it.
        ASSERT_NE(row.decode, nullptr);
        const QStringList lines = expectedLines(row);

        std::unique_ptr<NetworkMessage> message;
        {
            // The block ends this capture before the decoder's one starts, so the lines of the two
            // runs do not mix.
            LogCapture log;
            message = row.decode(row.args);
            EXPECT_EQ(loggedLines(log), linesText(lines));
        }
        EXPECT_EQ(message->isNull(), row.isNull);
        EXPECT_EQ(message->toString().toStdString(), row.text.toStdString());
        if (row.writtenArgs.has_value()) {
            EXPECT_EQ(message->toArgs().toString().toStdString(), row.writtenArgs->toString().toStdString());
            EXPECT_EQ(message->toArgs(), *row.writtenArgs);
        } else if (!row.isNull) {
            EXPECT_EQ(message->toArgs().toString().toStdString(), row.args.toString().toStdString());
            EXPECT_EQ(message->toArgs(), row.args);
        }
        // This also runs for null results, so a check on such a row cannot count on valid fields.
        if (row.check) {
            row.check(*message);
        }

        // The decoder reaches the same class through the class table.
        LogCapture log;
        const std::unique_ptr<NetworkMessage> decoded(
            NetworkMessage::createFromByteArray(wireForm(message->type(), row.args)));
        QStringList decoderLines = lines;
        if (row.isNull) {
            decoderLines << QStringLiteral("Cannot create ") + message->type().name()
                    + QStringLiteral(" from QByteArray");
            EXPECT_EQ(decoded, nullptr);
        } else {
            ASSERT_NE(decoded, nullptr);
            // The reference is the first result and not the row's list, which may be normalised:
            // ids 7, 3, 7 are written back as 3, 7.
            EXPECT_EQ(decoded->toArgs(), message->toArgs());
            EXPECT_EQ(decoded->toString().toStdString(), message->toString().toStdString());
        }
        EXPECT_EQ(loggedLines(log), linesText(decoderLines));
    }
}

} // namespace message_cases
