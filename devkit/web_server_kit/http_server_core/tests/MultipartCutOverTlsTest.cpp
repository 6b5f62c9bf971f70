#include "HttpServerFixture.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

// Uploads over TLS on loopback, through the server's own TLS socket as the server runs them, written by the
// client in two pieces: the server reads the first piece before the second is sent. Whatever the cut, the
// answer (status, and for a stored upload its files' names, sizes and SHA-1) is the one that
// the same bytes get in one write, and nothing stays on disk.
namespace {

// Whether the bytes are whole responses, the last of them with "Connection: close".
bool endsWithClosingResponse(const QByteArray &bytes)
{
    qsizetype at = 0;
    bool closes = false;
    while (at < bytes.size()) {
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n", at);
        if (headEnd < 0) {
            return false;
        }
        const QByteArray head = bytes.mid(at, headEnd - at);
        const qsizetype field = head.indexOf("Content-Length: ");
        const qsizetype length = field < 0 ? 0 : head.mid(field + 16).split('\r').first().toLongLong();
        at = headEnd + 4 + length;
        closes = head.contains("\r\nConnection: close\r\n") || head.endsWith("\r\nConnection: close");
    }
    return at == bytes.size() && closes;
}

class MultipartCutOverTlsTest : public HttpServerFixture
{
protected:
    void SetUp() override
    {
        m_limits.temporaryFolder = m_folder.path();
        startServer(HttpTestTransport::ServerTls);
    }

    // Sends the bytes in one write (cut at their end) or in two, and returns all the server
    // answered until it closed the connection.
    QByteArray exchange(const QByteArray &input, qsizetype cut)
    {
        HttpRawClient client(port(), m_isTls);
        EXPECT_TRUE(client.isConnected());
        const int reads = m_serverReads;
        client.send(input.left(cut));
        if (cut < input.size()) {
            // The server has read the first piece before the second leaves the client.
            EXPECT_TRUE(test_support::runEventLoopUntil([&] { return m_serverReads > reads; }, 60000));
            client.send(input.mid(cut));
        }
        // The server closes after its last answer (after a refusal, once the peer is quiet):
        // the answer is complete with the response that says so.
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&client] { return !client.isConnected() || endsWithClosingResponse(client.received()); }, 60000))
            << "cut at " << cut;
        client.socket()->abort();
        EXPECT_TRUE(test_support::runEventLoopUntil([this] { return storedFiles() == 0; }, 60000))
            << "cut at " << cut;
        return client.received();
    }

    // The answer of the bytes in one write, then the same answer for every cut from the
    // first body byte on.
    QByteArray expectOneVerdict(const QByteArray &input)
    {
        const QByteArray whole = exchange(input, input.size());
        for (qsizetype cut = input.indexOf("\r\n\r\n") + 4; cut < input.size(); ++cut) {
            const QByteArray answer = exchange(input, cut);
            if (answer != whole) {
                ADD_FAILURE() << "cut at " << cut << " of " << input.size() << ": " << answer.toStdString()
                              << "\nin one write: " << whole.toStdString();
                break;
            }
        }
        return whole;
    }

    qsizetype storedFiles() const { return QDir(m_folder.path()).entryList(QDir::Files).size(); }

    test_support::TemporaryFolder m_folder;
};

const QByteArray cutPart
    = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nab\r\ncd";

QByteArray cutUpload(const QByteArray &body, qint64 contentLength = -1)
{
    QByteArray head = "POST /echo HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n";
    if (contentLength >= 0) {
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    }
    return head + "\r\n" + body;
}

// The /echo line of the part above: its name, file name, size and SHA-1.
QByteArray cutEchoLine()
{
    return "f|a.txt|6|" + QCryptographicHash::hash("ab\r\ncd", QCryptographicHash::Sha1).toHex() + "\n";
}

QByteArray cutAnswer(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

QByteArray cutRefusal(int status, const QByteArray &reason)
{
    const QByteArray body = "{\"httpStatusCode\": " + QByteArray::number(status) + "}";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason
        + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

TEST_F(MultipartCutOverTlsTest, EveryCutOfAnUploadGetsTheAnswerOfOneWrite)
{
    const QByteArray closed = cutPart + "\r\n--XyZ--\r\n";
    const QByteArray unterminated = cutPart + "\r\n--XyZ--";
    const QByteArray epilogue = closed + "an epilogue\r\n";
    const QByteArray twoParts = cutPart + "\r\n--XyZ\r\n\r\nx\r\n--XyZ--\r\n";
    const QByteArray ok = cutAnswer(cutEchoLine());
    const QByteArray malformed = cutRefusal(400, "Bad Request");
    const struct
    {
        const char *name;
        QByteArray input;
        QByteArray answer;
    } cases[] = {
        {"closed, no length", cutUpload(closed), ok},
        {"closed, with length", cutUpload(closed, closed.size()), ok},
        {"closing line end missing at the declared end", cutUpload(unterminated, unterminated.size()), ok},
        {"epilogue within the declared length", cutUpload(epilogue, epilogue.size()), ok},
        {"two parts", cutUpload(twoParts, twoParts.size()),
            cutAnswer(cutEchoLine() + "||1|" + QCryptographicHash::hash("x", QCryptographicHash::Sha1).toHex()
                + "\n")},
        // Malformed, however the bytes come.
        {"closing line end missing, no length", cutUpload(unterminated + "X"), malformed},
        {"declared end inside the closing delimiter", cutUpload(closed, unterminated.size() - 1), malformed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expectOneVerdict(c.input), c.answer);
    }
}

TEST_F(MultipartCutOverTlsTest, PartHeadersThatRunPastTheDeclaredEndAreMalformedWhereverTheyAreCut)
{
    const QByteArray body
        = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\nContent-Type: text/plain\r\n"
          "\r\nabc\r\n--XyZ--\r\n";
    // The declared length ends inside the second header line.
    const qint64 length = body.indexOf("Content-Type") + 5;
    EXPECT_EQ(expectOneVerdict(cutUpload(body, length)), cutRefusal(400, "Bad Request"));
}

TEST_F(MultipartCutOverTlsTest, AnUploadWithoutLengthIsChargedOnlyWithItsOwnBytes)
{
    // An address may hold 250 bytes of uploads: the upload fits, the upload together with
    // the request that follows it on the connection would not.
    m_limits.maxSpoolBytes = 1000;
    m_server->setLimits(m_limits);
    const QByteArray upload = "POST /echo HTTP/1.1\r\nConnection: keep-alive\r\n"
                              "Content-Type: multipart/form-data; boundary=XyZ\r\n\r\n"
        + cutPart + "\r\n--XyZ--\r\n";
    const QByteArray next
        = "GET /hello HTTP/1.1\r\nConnection: close\r\nX-Padding: " + QByteArray(200, 'p') + "\r\n\r\n";
    const QByteArray answer = expectOneVerdict(upload + next);
    EXPECT_EQ(answer,
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: "
            + QByteArray::number(cutEchoLine().size()) + "\r\n\r\n" + cutEchoLine()
            + "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
              "5\r\n\r\nhello");
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_server->spoolBytesInUse() == 0; }, 60000));
}
