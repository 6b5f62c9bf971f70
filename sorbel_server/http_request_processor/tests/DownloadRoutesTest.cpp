/*
 * Runs curl against a test server holding stored attachments and compares status, body and headers
 * with exact expected values. The fixture sets up users, a room and one message; each test hangs
 * its attachments on that message and fetches them as user 1, or as another user where permissions
 * matter. The tests cover the description and file routes, byte ranges, the headers chosen for
 * different names and types, and deletion. Changes made over HTTP or by the frame client are also
 * checked in the server's own data, not just in the answer.
 */
#include "support/FileRoutesTestBodies.h"
#include "support/FileRoutesTestWorld.h"

#include "attachment/update/RenameAttachmentRequest.h"
#include "core/Response.h"
#include "impl/JsonForms.h"

#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QFile>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

using namespace file_routes_test;

namespace {

// User 1 downloads from room 10, which user 2 shares; user 3 is in no room.
class DownloadRoutesTest : public ::testing::Test
{
protected:
    // Users must exist before the room that lists them, and the room before the message. The
    // message belongs to user 2, so user 1, whose credentials go into m_auth, is a member but not
    // the author.
    void SetUp() override
    {
        for (qint64 userId = 1; userId <= 3; ++userId)
            m_world.server().createUser(userId);
        m_world.createRoom(10, {1, 2});
        m_messageId = m_world.createTextMessage(2, 10, QStringLiteral("files"));
        m_auth = m_world.authorization(1);
    }

    // Requests a path as user 1. Extra curl arguments go between the credentials and the URL.
    http_test::CurlResult get(const QString &path, const QStringList &arguments = {})
    {
        return m_world.curl(m_auth + arguments + QStringList {m_world.url(path)});
    }

    // Percent-encodes the name as UTF-8, so spaces, quotes, line breaks and slashes stay inside
    // one path segment: "a\".html" becomes "a%22.html".
    static QString filePath(qint64 attachmentId, const QString &fileName)
    {
        return QStringLiteral("/api/v1/attachments/%1/").arg(attachmentId)
            + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    }

    // Declared before m_world, which is built from its path; members are destroyed in reverse
    // order, so the folder outlives the world that uses it.
    test_support::TemporaryFolder m_folder;
    FileRoutesTestWorld m_world {m_folder.path()};
    qint64 m_messageId = 0;
    QStringList m_auth;
};

// Fills the buffer with a repeatable pattern. i * 7 alone would repeat every 256 bytes; adding i /
// 251 shifts it slowly, so byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF = 1. A range served from
// a wrong offset therefore shows up as different content.
QByteArray downloadTestBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Collects the header names of a raw response head. The status line is skipped, and the blank line
// at the end has no colon and drops out. Names are lower-cased because HTTP header names ignore
// case. A line break let through from a file name would appear here as a name of its own.
QSet<QString> downloadTestHeaderNames(const QByteArray &head)
{
    QSet<QString> names;
    for (const QByteArray &line : head.split('\n').mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            names.insert(QString::fromLatin1(line.left(colon)).toLower());
    }
    return names;
}

} // namespace

TEST_F(DownloadRoutesTest, DescriptionAndFileByItsExactName)
{
    const QByteArray content = downloadTestBytes(40000);
    const QString fileName = QStringLiteral("Résumé v2.txt");
    const qint64 attachmentId = m_world.createStoredAttachment(m_messageId, fileName, content);

    const http_test::CurlResult description = get(QStringLiteral("/api/v1/attachments/%1").arg(attachmentId));
    EXPECT_EQ(description.status, 200);
    // The expected JSON comes from the server's own conversion of the stored attachment, so this
    // checks that the route returns that object plus the status code, not the conversion itself.
    QJsonObject expected
        = http_request_processor_impl::attachmentToJsonObject(m_world.attachment(attachmentId));
    expected.insert("httpStatusCode", 200);
    EXPECT_EQ(fileRoutesJson(description.body), expected);

    const http_test::CurlResult file = get(filePath(attachmentId, fileName));
    EXPECT_EQ(file.status, 200);
    EXPECT_TRUE(file.body == content);
    EXPECT_EQ(file.header("Content-Type"), QStringLiteral("text/plain"));
    EXPECT_EQ(file.header("Content-Length"), QStringLiteral("40000"));
    // The plain filename replaces each non-ASCII letter with an underscore, while filename*
    // carries the exact name as percent-encoded UTF-8, where é is C3 A9.
    EXPECT_EQ(file.header("Content-Disposition"),
        QStringLiteral("inline; filename=\"R_sum_ v2.txt\"; filename*=UTF-8''R%C3%A9sum%C3%A9%20v2.txt"));
    EXPECT_EQ(file.header("Cache-Control"), QStringLiteral("private, max-age=86400"));
    EXPECT_EQ(file.header("X-Content-Type-Options"), QStringLiteral("nosniff"));
    // Plain text is shown inline and gets no sandbox policy.
    EXPECT_TRUE(file.header("Content-Security-Policy").isEmpty());

    struct Refused
    {
        const char *name;
        QString path;
        qint64 userId;
        int status;
    };
    // The name in the path must match the stored one exactly, letter case included. User 3 gets
    // the same status as for an id that does not exist, and a path ending in a slash has an empty
    // name.
    const QList<Refused> refused = {
        {"other letter case", filePath(attachmentId, QStringLiteral("résumé v2.txt")), 1, 404},
        // The permission check refuses ids that no attachment has before the route sees them.
        {"unknown attachment", QStringLiteral("/api/v1/attachments/999999"), 1, 500},
        {"unknown attachment's file", filePath(999999, fileName), 1, 500},
        {"trailing slash", QStringLiteral("/api/v1/attachments/%1/").arg(attachmentId), 1, 400},
        {"a user outside the room", filePath(attachmentId, fileName), 3, 500},
    };
    for (const Refused &testCase : refused) {
        SCOPED_TRACE(testCase.name);
        const http_test::CurlResult result
            = m_world.curl(m_world.authorization(testCase.userId) + QStringList {m_world.url(testCase.path)});
        EXPECT_EQ(result.status, testCase.status) << result.body.toStdString();
        // Whatever the status, a refusal must not carry the start of the file.
        EXPECT_FALSE(result.body.contains(content.left(100)));
        if (testCase.status == 404) {
            EXPECT_EQ(fileRoutesJson(result.body), QJsonObject({{"httpStatusCode", 404}}));
        }
    }
}

TEST_F(DownloadRoutesTest, RangesResumeByteExact)
{
    const QByteArray content = downloadTestBytes(300000);
    const qint64 attachmentId
        = m_world.createStoredAttachment(m_messageId, QStringLiteral("data.bin"), content);
    const QString path = filePath(attachmentId, QStringLiteral("data.bin"));

    const http_test::CurlResult range = get(path, {"-r", "1000-"});
    EXPECT_EQ(range.status, 206);
    // The last position is inclusive, so an open range on 300000 bytes ends at 299999 and the body
    // holds 299000 bytes.
    EXPECT_EQ(range.header("Content-Range"), QStringLiteral("bytes 1000-299999/300000"));
    EXPECT_TRUE(range.body == content.mid(1000));

    // A download broken off after 123457 bytes, resumed by curl from the size of what it has.
    const QString output = m_folder.writeFile(QStringLiteral("partial.bin"), content.left(123457));
    EXPECT_EQ(m_world.curlToFile(m_auth + QStringList {"-C", "-", m_world.url(path)}, output), 0);
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing the whole file catches a gap or an overlap at the join, where the remaining 176543
    // bytes were appended.
    EXPECT_TRUE(file.readAll() == content);
}

TEST_F(DownloadRoutesTest, ContentABrowserWouldRunIsADownloadInASandboxAndNoNameWritesAHeader)
{
    // The message's author renames, as a native client does.
    FileRoutesFrameClient client(&m_world, 2);
    // Stores the attachment under a harmless name and then renames it, which brings in names with
    // quotes, backslashes and line breaks. The null check comes first because the response is
    // dereferenced after it.
    const auto renamed = [&](const QString &fileName) {
        const qint64 attachmentId
            = m_world.createStoredAttachment(m_messageId, QStringLiteral("x"), "<b>x</b>");
        const auto response = client.request(client_server_protocol::RenameAttachmentRequest(
            client_server_protocol::Request::nextRequestId(), attachmentId, fileName));
        EXPECT_FALSE(response.isNull()
            || static_cast<const client_server_protocol::Response &>(*response).error().isError());
        // The name is kept unchanged, line breaks included, so it is the download that has to
        // write it into a header properly.
        EXPECT_EQ(m_world.attachment(attachmentId).fileName(), fileName);
        return attachmentId;
    };
    // Uploaded by the author through the REST route.
    const auto uploaded = [&](const QString &fileName) {
        const http_test::CurlResult result = m_world.curl(m_world.authorization(2)
            + QStringList {"-F", "f=@" + m_folder.writeFile(fileName, "<b>x</b>"),
                m_world.url(QStringLiteral("/api/v1/messages/%1/attachments").arg(m_messageId))});
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        // The new attachment is taken to be the last in the message's set. With an empty set the
        // result is -1, so the download below fails its expectations instead of at() reading out
        // of range.
        const AttachmentSet attachments = m_world.attachmentsOfTextMessage(m_messageId);
        return attachments.isEmpty() ? qint64(-1) : attachments.at(attachments.size() - 1).attachmentId();
    };
    enum Origin { Stored, Renamed, Uploaded };
    struct Case
    {
        QString fileName;
        Origin origin;
        QString contentType;
        QString disposition;
    };
    // Quotes, backslashes, CR and LF are dropped from the plain filename but kept percent-encoded
    // in filename*. HTML, SVG, XML and script types are sent as attachments, whatever the letter
    // case of the extension; an unknown extension falls back to application/octet-stream and stays
    // inline.
    const QList<Case> cases = {
        {"a\".html", Renamed, "text/html", "attachment; filename=\"a.html\"; filename*=UTF-8''a%22.html"},
        {"x\r\nX-Injected: 1.txt", Renamed, "text/plain",
            "inline; filename=\"xX-Injected: 1.txt\"; filename*=UTF-8''x%0D%0AX-Injected%3A%201.txt"},
        {"back\\slash.txt", Renamed, "text/plain",
            "inline; filename=\"backslash.txt\"; filename*=UTF-8''back%5Cslash.txt"},
        {"page.HTML", Uploaded, "text/html",
            "attachment; filename=\"page.HTML\"; filename*=UTF-8''page.HTML"},
        {"logo.svg", Uploaded, "image/svg+xml",
            "attachment; filename=\"logo.svg\"; filename*=UTF-8''logo.svg"},
        {"feed.xml", Stored, "application/xml",
            "attachment; filename=\"feed.xml\"; filename*=UTF-8''feed.xml"},
        {"app.mjs", Stored, "application/javascript",
            "attachment; filename=\"app.mjs\"; filename*=UTF-8''app.mjs"},
        {"page.xhtml", Stored, "application/xhtml+xml",
            "attachment; filename=\"page.xhtml\"; filename*=UTF-8''page.xhtml"},
        {"photo.JPG", Stored, "image/jpeg", "inline; filename=\"photo.JPG\"; filename*=UTF-8''photo.JPG"},
        {"notes.unknownextension", Stored, "application/octet-stream",
            "inline; filename=\"notes.unknownextension\"; filename*=UTF-8''notes.unknownextension"},
    };
    // An upper bound, not an exact list: a response may lack some of these names but may not add
    // others.
    QSet<QString> expectedNames = {"content-type", "content-length", "content-disposition", "cache-control",
        "x-content-type-options", "access-control-allow-headers", "access-control-allow-methods",
        "set-cookie", "connection", "date"};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.fileName.toStdString());
        const qint64 attachmentId = testCase.origin == Renamed ? renamed(testCase.fileName)
            : testCase.origin == Uploaded
            ? uploaded(testCase.fileName)
            : m_world.createStoredAttachment(m_messageId, testCase.fileName, "<b>x</b>");
        const http_test::CurlResult result = get(filePath(attachmentId, testCase.fileName));
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        EXPECT_EQ(result.body, QByteArray("<b>x</b>"));
        EXPECT_EQ(result.header("Content-Type"), testCase.contentType);
        EXPECT_EQ(result.header("Content-Disposition"), testCase.disposition);
        EXPECT_EQ(result.header("X-Content-Type-Options"), QStringLiteral("nosniff"));
        // The sandbox policy is expected exactly where the table expects an attachment, so the
        // table needs no separate column for it.
        const bool isActive = testCase.disposition.startsWith(QStringLiteral("attachment"));
        EXPECT_EQ(result.header("Content-Security-Policy"), isActive ? QStringLiteral("sandbox") : QString());
        QSet<QString> allowed = expectedNames;
        if (isActive)
            allowed.insert("content-security-policy");
        if (testCase.contentType == QStringLiteral("application/octet-stream"))
            allowed += {"etag", "accept-ranges"};
        const QSet<QString> names = downloadTestHeaderNames(result.head);
        // Without this an empty head would pass the subset check that follows.
        EXPECT_TRUE(names.contains("content-disposition"));
        EXPECT_TRUE((names - allowed).isEmpty()) << result.head.toStdString();
    }
}

// Sends the same DELETE three times: as a member who is not the author, as the author, and as the
// author again once the attachment is gone.
TEST_F(DownloadRoutesTest, DeletingAnAttachmentRemovesItsFile)
{
    const qint64 attachmentId
        = m_world.createStoredAttachment(m_messageId, QStringLiteral("gone.txt"), "gone");
    const QString path = m_world.url(QStringLiteral("/api/v1/attachments/%1").arg(attachmentId));
    const QStringList author = m_world.authorization(2);
    const QString refusal = QStringLiteral("Cannot create RequestHandler for DeleteAttachmentRequest");

    // Only the author may; a member who is not is refused and the file stays.
    const http_test::CurlResult other = m_world.curl(m_auth + QStringList {"-X", "DELETE", path});
    EXPECT_EQ(other.status, 500);
    EXPECT_EQ(fileRoutesJson(other.body).value("errorText").toString(), refusal);
    EXPECT_EQ(m_world.storedFile(attachmentId), QByteArray("gone"));

    const http_test::CurlResult deleted = m_world.curl(author + QStringList {"-X", "DELETE", path});
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(fileRoutesJson(deleted.body), QJsonObject({{"httpStatusCode", 200}}));
    EXPECT_TRUE(m_world.attachment(attachmentId).isNull());
    // Both halves must go: the record, checked above, and the file on disk.
    EXPECT_FALSE(QFile::exists(m_world.attachmentFilePath(attachmentId)));

    // A repeated delete is refused with the same status and text as one by a non-author, so the
    // answer does not tell the two cases apart.
    const http_test::CurlResult again = m_world.curl(author + QStringList {"-X", "DELETE", path});
    EXPECT_EQ(again.status, 500);
    EXPECT_EQ(fileRoutesJson(again.body).value("errorText").toString(), refusal);
}
