/*
 * Drives the attachment upload and file sharing routes with curl against a test server that keeps
 * its files in a temporary folder, then compares the HTTP answer with the attachments, stored
 * bytes and messages left behind. Most tests go through post(), which runs curl to its end as user
 * 1; the two that must watch an upload under way start curl as a separate process and run the
 * event loop meanwhile. Table tests send several requests to one fixture, so their messages and
 * attachments add up from case to case. Where that matters, a message id taken before the request
 * separates new messages from earlier ones.
 */
#include "support/FileRoutesTestBodies.h"
#include "support/FileRoutesTestWorld.h"

#include "Engine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"

#include "attachment/upload/AttachmentUploadProgressEvent.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace file_routes_test;

namespace {

// Users 1 to 3; room 10 holds 1 and 2, room 11 holds 1 and 3, room 12 holds 1 alone, and
// room 20 holds 2 and 3 but not 1, who makes every request.
class UploadRoutesTest : public ::testing::Test
{
protected:
    // Users come first because the rooms name them as members. No messages are created here, so a
    // test that counts the messages of a room starts from zero.
    void SetUp() override
    {
        for (qint64 userId = 1; userId <= 3; ++userId)
            m_world.server().createUser(userId);
        m_world.createRoom(10, {1, 2});
        m_world.createRoom(11, {1, 3});
        m_world.createRoom(12, {1});
        m_world.createRoom(20, {2, 3});
        // Curl arguments that identify user 1. They are put in front of each request's own
        // arguments, so whether a request is allowed depends on the rooms of user 1.
        m_auth = m_world.authorization(1);
    }

    // Returns the path of the written file, ready to follow "@" or "<" in a curl argument.
    QString file(const QString &name, const QByteArray &content) const
    {
        return m_folder.writeFile(name, content);
    }

    // Names no HTTP method: curl sends a POST by itself once the arguments hold a body option such
    // as -F or --data-binary. A call without one would go out as a GET.
    http_test::CurlResult post(const QString &path, const QStringList &arguments)
    {
        return m_world.curl(m_auth + arguments + QStringList {m_world.url(path)});
    }

    // The bound is exclusive: a message whose id equals after is not counted. Callers take the
    // bound from the engine just before the request, so messages of earlier cases in the same room
    // drop out.
    QList<qint64> newMessagesOfRoom(qint64 roomId, qint64 after) const
    {
        QList<qint64> ids;
        for (const qint64 id : m_world.textMessageIdsOfRoom(roomId)) {
            if (id > after)
                ids.append(id);
        }
        return ids;
    }

    // Must stay declared before m_world, whose initializer reads its path. Members are destroyed
    // in reverse order, so the folder also outlives the server that writes into it.
    test_support::TemporaryFolder m_folder;
    FileRoutesTestWorld m_world {m_folder.path()};
    QStringList m_auth;
};

// Reproducible content that differs by seed. Since 31 is odd, i * 31 alone would repeat every 256
// bytes; adding i / 253 shifts the pattern, so blocks that are swapped or written twice show up.
// With seed 2, byte 0 is 14, byte 1 is 45, and byte 253 is (7843 + 14 + 1) & 0xFF = 178. The
// product stays within int up to about 69 million bytes, so larger sizes need a wider type.
QByteArray uploadTestBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + i / 253) & 0xFF);
    return bytes;
}

} // namespace

// Three files and one plain field go up in one request. The field must leave no attachment, and
// the files must keep their order, whatever their checksums say.
TEST_F(UploadRoutesTest, FilesBecomeAttachmentsInPartOrderSettledByTheirDeclaredChecksums)
{
    const qint64 messageId = m_world.createTextMessage(1, 10, QStringLiteral("files"));
    // Looks like a multipart delimiter line and ends in CRLF. It must be stored byte for byte, for
    // curl picks a boundary of its own for -F and this text is then mere content.
    const QByteArray alpha("alpha\r\n--FileRoutesBoundary\r\n");
    // Large enough for curl to wait for "100 Continue".
    const QByteArray beta = uploadTestBytes(3 * 1024 * 1024, 2);
    const QByteArray gamma("gamma");
    // A well-formed digest of other content, so the second file fails on the value of its checksum
    // and not on its form.
    const QByteArray wrongSha1 = fileRoutesSha1("something else");
    // The ";headers=" suffix makes curl add a header to that one part. The first checksum is sent
    // in lower-case hex and the second in upper case, while the expectations compare raw digest
    // bytes, so both spellings must be read alike.
    const http_test::CurlResult result = post(
        QStringLiteral("/api/v1/messages/%1/attachments").arg(messageId),
        {"-F", "note=a plain field", //
            "-F",
            "first=@" + file("a.txt", alpha) + ";headers=Content-SHA1: " + fileRoutesSha1(alpha).toHex(),
            "-F", "second=@" + file("b.bin", beta) + ";headers=Content-SHA1: " + wrongSha1.toHex().toUpper(),
            "-F", "third=@" + file("c.dat", gamma)});
    // Stops here if curl itself failed, since status and body would then say nothing about the
    // server.
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.status, 200) << result.body.toStdString();
    EXPECT_EQ(fileRoutesJson(result.body), QJsonObject({{"httpStatusCode", 200}}));

    // Read straight after the answer, without waiting: the server must have settled the state of
    // each attachment before it replies.
    const AttachmentSet attachments = m_world.attachmentsOfTextMessage(messageId);
    ASSERT_EQ(attachments.size(), 3);
    struct Expected
    {
        QString fileName;
        QByteArray content;
        AttachmentState state;
        QByteArray checksum;
    };
    // A mismatch does not fail the request. The answer is still 200, the file is stored whole, and
    // the attachment keeps the declared checksum beside its mismatch state.
    const QList<Expected> expected = {
        {"a.txt", alpha, AttachmentState::ReadyForDownloadFromServerToClient, fileRoutesSha1(alpha)},
        {"b.bin", beta, AttachmentState::ChecksumVerificationOnServerSideMismatch, wrongSha1},
        // Without a declared checksum the computed one is stored.
        {"c.dat", gamma, AttachmentState::ReadyForDownloadFromServerToClient, fileRoutesSha1(gamma)},
    };
    for (int i = 0; i < expected.size(); ++i) {
        const Attachment &attachment = attachments.at(i);
        SCOPED_TRACE(expected[i].fileName.toStdString());
        EXPECT_EQ(attachment.fileName(), expected[i].fileName);
        EXPECT_EQ(attachment.fileSize(), expected[i].content.size());
        EXPECT_EQ(attachment.attachmentState(), expected[i].state);
        EXPECT_EQ(attachment.fileChecksum(), expected[i].checksum);
        EXPECT_EQ(attachment.roomId(), 10);
        // Compared inside EXPECT_TRUE so that a failure does not print up to 3 MiB of bytes.
        EXPECT_TRUE(m_world.storedFile(attachment.attachmentId()) == expected[i].content);
    }
}

// Runs curl beside the test's own event loop and alternates two things until it ends: sampling the
// attachment state and sending pings. What is checked afterwards is the answer, the stored file
// and the progress events that reached another member of the room.
TEST_F(UploadRoutesTest, AGibibyteIsStoredAndVerifiedWhileTheMainThreadAnswersPings)
{
    // The SHA-1 of 1 GiB of zero bytes.
    const QByteArray zeroGibibyteSha1 = QByteArray::fromHex("2a492f15396a6768bcbca016993f4b4c8b0b5307");
    constexpr qint64 gibibyte = qint64(1) << 30;
    const qint64 messageId = m_world.createTextMessage(1, 10, QStringLiteral("big"));
    // User 2 shares room 10 with the uploader and so is told of the progress. User 3 is not in
    // that room and serves to measure the answers to pings.
    FileRoutesFrameClient member(&m_world, 2);
    FileRoutesFrameClient pinger(&m_world, 3);
    // Sparse: written at once, read as zero bytes.
    const QString path = m_folder.path() + QStringLiteral("/big.bin");
    QFile sparse(path);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(gibibyte));
    sparse.close();

    // Limits the wait to 600000 ms, ten minutes, and supplies the time printed at the end. No
    // expectation depends on how fast the upload was.
    QElapsedTimer clock;
    clock.start();
    // Returns while curl is still running, which leaves this thread free for the pings. The
    // response body goes to /dev/null, so standard output holds nothing but the status code that
    // -w writes.
    const std::unique_ptr<QProcess> curl = m_world.startCurl(m_auth
        + QStringList {"-o", "/dev/null", "-w", "%{http_code}", "-F",
            "f=@" + path + ";headers=Content-SHA1: " + zeroGibibyteSha1.toHex(),
            m_world.url(QStringLiteral("/api/v1/messages/%1/attachments").arg(messageId))});
    // The attachment is in state 8 exactly while its part is copied into the store: pings
    // answered then show that the copy leaves the event loop free.
    const auto isCopying = [&] {
        // The list is empty until the server has created the attachment, so at(0) may be read only
        // after the check.
        const AttachmentSet attachments = m_world.attachmentsOfTextMessage(messageId);
        return !attachments.isEmpty()
            && attachments.at(0).attachmentState() == AttachmentState::UploadFromClientToServerInProgress;
    };
    int pingsDuringCopy = 0;
    // The member pings too, as its client would: a connection that sends nothing for the
    // server's ping time-out is closed, and on a busy machine the upload can take that long.
    while (curl->state() != QProcess::NotRunning && clock.elapsed() < 600000) {
        // The state is sampled before the ping is sent and again after it is answered. A ping that
        // spans the start or the end of the copy is not counted, since it could have been answered
        // outside the copy.
        const bool wasCopying = isCopying();
        ASSERT_TRUE(pinger.ping(30000));
        if (wasCopying && isCopying())
            ++pingsDuringCopy;
        ASSERT_TRUE(member.ping(30000));
    }
    // The loop also ends when the ten minutes are over; this tells that case from a finished
    // upload before the output is read.
    ASSERT_EQ(curl->state(), QProcess::NotRunning);
    // The progress events left before the answer to this ping.
    ASSERT_TRUE(member.ping(30000));
    EXPECT_EQ(curl->readAllStandardOutput(), QByteArray("200")) << curl->readAllStandardError().toStdString();
    // Pings were answered while the copy went on: the copy leaves the event loop free.
    EXPECT_GE(pingsDuringCopy, 1);

    const AttachmentSet attachments = m_world.attachmentsOfTextMessage(messageId);
    ASSERT_EQ(attachments.size(), 1);
    const Attachment &attachment = attachments.at(0);
    EXPECT_EQ(attachment.attachmentState(), AttachmentState::ReadyForDownloadFromServerToClient);
    // The copy must have the full length, and the digest of zero bytes declared above must have
    // matched for the attachment to be ready for download.
    const QFileInfo stored(m_world.attachmentFilePath(attachment.attachmentId()));
    EXPECT_EQ(stored.size(), gibibyte);
    // Nothing but the attachment's file is left in its folder.
    EXPECT_EQ(QDir(stored.absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The member's client saw the verification's progress, growing and within the file.
    const auto events
        = member.receivedOf(client_server_protocol::NetworkMessageType::AttachmentUploadProgressEvent);
    // Without this an empty list would pass, as the loop below would check nothing.
    ASSERT_FALSE(events.isEmpty());
    qint64 previous = 0;
    for (const auto &message : events) {
        // The cast relies on receivedOf() having picked the messages by this very type.
        const auto &event
            = static_cast<const client_server_protocol::AttachmentUploadProgressEvent &>(*message);
        EXPECT_EQ(event.attachmentId(), attachment.attachmentId());
        // Equal values are accepted, so a repeated event passes but a step back fails. The upper
        // bound includes the full size, which the last event may report.
        EXPECT_GE(event.numberOfBytesDone(), previous);
        EXPECT_LE(event.numberOfBytesDone(), gibibyte);
        previous = event.numberOfBytesDone();
    }
    std::cout << "1 GiB upload: answered in " << clock.elapsed() << " ms, " << pingsDuringCopy
              << " pings during the copy, " << events.size() << " progress events" << std::endl;
}

// The part headers are written out by hand, because curl would produce its own quoting for -F.
// They cover an upper-case parameter name with an unquoted value, an empty name, a quoted name
// that holds a space and a semicolon, and no name at all.
TEST_F(UploadRoutesTest, FileNamesAreReadFromTheContentDispositionHeaderOnly)
{
    const qint64 messageId = m_world.createTextMessage(1, 10, QStringLiteral("names"));
    const http_test::CurlResult result
        = post(QStringLiteral("/api/v1/messages/%1/attachments").arg(messageId),
            fileRoutesMultipartArguments(m_folder.path(),
                {{"Content-Disposition: form-data; name=\"f\"; FILENAME=Report.TXT", "one"},
                    // An empty quoted name is no file.
                    {"Content-Disposition: form-data; name=\"g\"; filename=\"\"", "not a file"},
                    {"Content-Disposition: form-data; name=\"h\"; filename=\"a b;c.txt\"", "two"},
                    {"Content-Disposition: form-data; name=\"i\"", "a field"}}));
    ASSERT_EQ(result.status, 200) << result.body.toStdString();
    const AttachmentSet attachments = m_world.attachmentsOfTextMessage(messageId);
    // Four parts, two attachments: the first and third parts carry a usable file name, so the
    // third part is found at index 1.
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments.at(0).fileName(), QStringLiteral("Report.TXT"));
    EXPECT_EQ(attachments.at(1).fileName(), QStringLiteral("a b;c.txt"));
    // Shows that name and content stay together even though a skipped part lay between the two
    // files.
    EXPECT_EQ(m_world.storedFile(attachments.at(1).attachmentId()), QByteArray("two"));
}

// Each case must be answered with its own status and error text. The absence of attachments is
// checked once after the loop, so a leftover from one of the cases is noticed there without
// telling which case left it.
TEST_F(UploadRoutesTest, RefusedUploadsStoreNothing)
{
    const qint64 messageId = m_world.createTextMessage(1, 10, QStringLiteral("mine"));
    // Exists, but in room 20, which user 1 is not in. It must be refused with the same 404 and
    // text as an id that does not exist, so that the answer does not reveal the message.
    const qint64 foreignMessageId = m_world.createTextMessage(2, 20, QStringLiteral("theirs"));
    const QString plainFile = file("p.txt", "content");
    struct Case
    {
        const char *name;
        QString path;
        QStringList arguments;
        int status;
        QString errorText;
    };
    // 999999 is a valid number, so it is looked up and gives 404. 99999999999999999999 exceeds the
    // largest signed 64-bit value, 9223372036854775807, so there is no id to look up and the
    // answer is 400. The cut body ends in "--XyZ-", one hyphen short of the closing "--XyZ--",
    // after a complete file part.
    const QList<Case> cases = {
        {"no file part", QStringLiteral("/api/v1/messages/%1/attachments").arg(messageId), {"-F", "note=x"},
            400, "At least one attachment required"},
        {"empty file name only", QStringLiteral("/api/v1/messages/%1/attachments").arg(messageId),
            fileRoutesMultipartArguments(
                m_folder.path(), {{"Content-Disposition: form-data; name=\"f\"; filename=\"\"", "x"}}),
            400, "At least one attachment required"},
        {"unknown message", "/api/v1/messages/999999/attachments", {"-F", "f=@" + plainFile}, 404,
            "Message not found"},
        {"id beyond 64 bits", "/api/v1/messages/99999999999999999999/attachments", {"-F", "f=@" + plainFile},
            400, "Message ID required"},
        {"message of a room of others",
            QStringLiteral("/api/v1/messages/%1/attachments").arg(foreignMessageId),
            {"-F", "f=@" + plainFile}, 404, "Message not found"},
        // Refused by the reader, in the same form.
        {"body that ends inside its closing delimiter",
            QStringLiteral("/api/v1/messages/%1/attachments").arg(messageId),
            {"-H", "Content-Type: multipart/form-data; boundary=XyZ", "--data-binary",
                "@"
                    + file("cut.bin",
                        "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; "
                        "filename=\"a\"\r\n\r\nab\r\n--XyZ-")},
            400, "The request is malformed"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const http_test::CurlResult result = post(testCase.path, testCase.arguments);
        EXPECT_EQ(result.status, testCase.status) << result.body.toStdString();
        // A missing key yields an empty string, which fails here, so each refusal must carry its
        // errorText in JSON.
        EXPECT_EQ(fileRoutesJson(result.body).value("errorText").toString(), testCase.errorText);
    }
    EXPECT_TRUE(m_world.attachmentsOfTextMessage(messageId).isEmpty());
    EXPECT_TRUE(m_world.attachmentsOfTextMessage(foreignMessageId).isEmpty());
}

// One request with a text and two files, shared into three rooms, must give three messages and six
// attachments.
TEST_F(UploadRoutesTest, SharingGivesEveryRoomItsOwnMessageAndCopies)
{
    const QByteArray one = uploadTestBytes(70000, 1);
    const QByteArray two("second file");
    // With "<" curl sends the content of text.json as a plain field without a file name, so it can
    // serve as the message text. With "@" the file name is sent along and the part becomes an
    // attachment.
    const http_test::CurlResult result
        = post(QStringLiteral("/api/v1/share-files?roomId=10&roomId=11&roomId=12"),
            {"-F", "text=<" + file("text.json", R"({"content": "look"})") + ";type=application/json", //
                "-F", "one=@" + file("one.bin", one), "-F", "two=@" + file("two.txt", two)});
    ASSERT_EQ(result.status, 200) << result.body.toStdString();
    EXPECT_EQ(fileRoutesJson(result.body), QJsonObject({{"httpStatusCode", 200}}));
    for (const qint64 roomId : {10, 11, 12}) {
        SCOPED_TRACE(roomId);
        // The rooms were empty before, so the one message found must come from this request.
        const QList<qint64> messages = m_world.textMessageIdsOfRoom(roomId);
        ASSERT_EQ(messages.size(), 1);
        const TextMessage message
            = m_world.engine()->textMessageEngine()->textMessageByTextMessageId(messages[0]);
        EXPECT_EQ(message.text(), QStringLiteral("look"));
        EXPECT_EQ(message.userId(), 1);
        const AttachmentSet attachments = m_world.attachmentsOfTextMessage(messages[0]);
        ASSERT_EQ(attachments.size(), 2);
        EXPECT_EQ(attachments.at(0).fileName(), QStringLiteral("one.bin"));
        EXPECT_EQ(attachments.at(1).fileName(), QStringLiteral("two.txt"));
        for (const Attachment &attachment : attachments)
            EXPECT_EQ(attachment.attachmentState(), AttachmentState::ReadyForDownloadFromServerToClient);
        // Looked up through the attachment ids of this room's own message, so the content is
        // checked separately for each room.
        EXPECT_TRUE(m_world.storedFile(attachments.at(0).attachmentId()) == one);
        EXPECT_EQ(m_world.storedFile(attachments.at(1).attachmentId()), two);
    }
}

// Permission has to be decided from the request line and headers alone. The test proves it by
// having curl hold the body back until the server asks for it.
TEST_F(UploadRoutesTest, UploadsTheCallerMayNotMakeAreRefusedBeforeTheirBodies)
{
    const qint64 foreignMessageId = m_world.createTextMessage(2, 20, QStringLiteral("theirs"));
    const QString bigFile = file("big.bin", uploadTestBytes(2 * 1048576, 3));
    struct Case
    {
        QString path;
        QString errorText;
    };
    // A room of others, named alone or among the caller's own: nothing is shared anywhere.
    const QList<Case> cases = {
        {QStringLiteral("/api/v1/messages/%1/attachments").arg(foreignMessageId), "Message not found"},
        {"/api/v1/share-files?roomId=10&roomId=20&roomId=11", "Room not found"},
    };
    // The 600 is in seconds and replaces curl's short default wait, after which it would send the
    // body unasked. The -w option appends the number of uploaded bytes on a line of its own after
    // the response body, so a refusal without a transfer ends in "\n0".
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.path.toStdString());
        const http_test::CurlResult result = post(testCase.path,
            {"-H", "Expect: 100-continue", "--expect100-timeout", "600", "-w", "\n%{size_upload}", "-F",
                "one=@" + bigFile});
        // They do not exist for the caller.
        EXPECT_EQ(result.status, 404);
        // Not one byte of the file was sent: the server never asked for it.
        EXPECT_TRUE(result.body.endsWith("\n0")) << result.body.toStdString();
        // Cuts off the line added by -w, since what stands before it is the JSON answer.
        EXPECT_EQ(
            fileRoutesJson(result.body.left(result.body.lastIndexOf('\n'))).value("errorText").toString(),
            testCase.errorText);
    }
    // The second case names room 10 before the forbidden room 20 and room 11 after it. Neither may
    // have received a message, so all rooms must be checked before the first one is written to.
    for (const qint64 roomId : {10, 11})
        EXPECT_TRUE(m_world.textMessageIdsOfRoom(roomId).isEmpty()) << roomId;
    // The one message is the one created at the start of the test.
    EXPECT_EQ(m_world.textMessageIdsOfRoom(20).size(), 1);
    EXPECT_TRUE(m_world.attachmentsOfTextMessage(foreignMessageId).isEmpty());
}

// Follows the temporary file of a part through its life: present while the body comes in, gone
// after the request, with the attachment remaining.
TEST_F(UploadRoutesTest, UploadsAreSpooledInTheStorageFolderAndGoneWithTheirRequest)
{
    const qint64 messageId = m_world.createTextMessage(1, 10, QStringLiteral("files"));
    const QDir spool(m_folder.path() + QStringLiteral("/storage/upload-spool"));
    // Guards the last check: a missing folder lists no files either and would pass as a clean
    // spool.
    ASSERT_TRUE(spool.exists());
    // A slow upload: its part is seen on disk while it comes in.
    const std::unique_ptr<QProcess> curl = m_world.startCurl(m_auth
        + QStringList {"--limit-rate", "400k", "-o", "/dev/null", "-w", "%{http_code}", "-F",
            "one=@" + file("one.bin", uploadTestBytes(1048576, 5)),
            m_world.url(QStringLiteral("/api/v1/messages/%1/attachments").arg(messageId))});
    // At 400 KiB per second the 1 MiB file takes about 2.5 seconds, which leaves time to see the
    // spooled file between two looks at the folder.
    EXPECT_TRUE(
        test_support::runEventLoopUntil([&spool] { return !spool.entryList(QDir::Files).isEmpty(); }, 60000));
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&curl] { return curl->state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(curl->readAllStandardOutput(), QByteArray("200"));
    // Waits instead of looking once, because the file may be removed a little after curl has
    // received its answer.
    EXPECT_TRUE(test_support::runEventLoopUntil([&spool] { return spool.entryList(QDir::Files).isEmpty(); }))
        << spool.entryList(QDir::Files).join(' ').toStdString();
    ASSERT_EQ(m_world.attachmentsOfTextMessage(messageId).size(), 1);
}

// The requests carry a text and no files, so they also show that sharing a text alone is accepted.
TEST_F(UploadRoutesTest, RoomIdsComeFromRoomIdItemsOrElseFromRidItems)
{
    struct Case
    {
        const char *query;
        QList<qint64> rooms;
    };
    // Items that are not numbers are skipped, repeated rooms count once, and percent escapes are
    // decoded, so "%31%30" is 10. The rid items count only when there is no roomId item:
    // "rid=10&roomId=11" reaches room 11 alone. A query that leaves no room is refused.
    const QList<Case> cases = {
        {"roomId=10&roomId=x&roomId=11", {10, 11}},
        {"roomId=10&roomId=10&roomId=11&roomId=10", {10, 11}},
        {"rid=10&rid=11", {10, 11}},
        {"rid=10&roomId=11", {11}},
        {"roomId=%31%30&other=12", {10}},
        {"rid=x", {}},
        {"", {}},
    };
    const QString text = file("text.json", R"({"content": "hi"})");
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.query);
        // Taken anew for each case, since the rooms keep the messages of the cases before.
        const qint64 before = m_world.engine()->textMessageEngine()->nextTextMessageId();
        const http_test::CurlResult result = post(QStringLiteral("/api/v1/share-files?") + testCase.query,
            {"-F", "text=<" + text + ";type=application/json"});
        if (testCase.rooms.isEmpty()) {
            EXPECT_EQ(result.status, 400);
            EXPECT_EQ(fileRoutesJson(result.body).value("errorText").toString(),
                QStringLiteral("Room ID required"));
        } else {
            EXPECT_EQ(result.status, 200) << result.body.toStdString();
        }
        // Goes through all three rooms and not just the expected ones, so a message in a room that
        // was not asked for fails too. For "roomId=10&roomId=x&roomId=11" the counts must be 1, 1
        // and 0.
        for (const qint64 roomId : {10, 11, 12})
            EXPECT_EQ(newMessagesOfRoom(roomId, before).size(), testCase.rooms.contains(roomId) ? 1 : 0)
                << roomId;
    }
}

// Varies the parts that could be the text while room and file stay the same, then reads the text
// back from the created message.
TEST_F(UploadRoutesTest, TheTextIsTheFirstJsonPartThatIsNoFile)
{
    struct Case
    {
        const char *name;
        QList<FileRoutesTestPart> textParts;
        int status;
        QString text; // or the start of the error text
    };
    // Ends in CRLF so that a Content-Type header can be appended directly.
    const QByteArray disposition = "Content-Disposition: form-data; name=\"t\"\r\n";
    // The type is compared without regard to case or parameters, so "Application/JSON;
    // charset=utf-8" counts. An empty part and an object without a content key both give an empty
    // text, not an error. The oversized case has 8 MiB of letters plus the JSON around them.
    const QList<Case> cases = {
        {"size 0", {{disposition + "Content-Type: application/json", ""}}, 200, ""},
        {"no content key", {{disposition + "Content-Type: application/json", "{}"}}, 200, ""},
        {"with a charset",
            {{disposition + "Content-Type: Application/JSON; charset=utf-8", R"({"content": "Grüße"})"}}, 200,
            "Grüße"},
        {"not JSON", {{disposition + "Content-Type: application/json", "content=x"}}, 400,
            "JSON Parse Error: "},
        {"other types skipped",
            {{disposition + "Content-Type: text/plain", "plain"},
                {disposition + "Content-Type: application/json", R"({"content": "second"})"},
                {disposition + "Content-Type: application/json", R"({"content": "third"})"}},
            200, "second"},
        // A text message must fit one frame; nothing bigger is read into memory.
        {"larger than a frame",
            {{disposition + "Content-Type: application/json",
                "{\"content\": \"" + QByteArray(8 * 1024 * 1024, 'a') + "\"}"}},
            400, "Text message part too large"},
        {"a JSON file is a file",
            {{"Content-Disposition: form-data; name=\"t\"; filename=\"t.json\"\r\nContent-Type: "
              "application/json",
                R"({"content": "no"})"}},
            200, ""},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const qint64 before = m_world.engine()->textMessageEngine()->nextTextMessageId();
        // Each case also gets a real file, so the share has something to deliver even when the
        // text is empty.
        QList<FileRoutesTestPart> parts = testCase.textParts;
        parts.append(
            FileRoutesTestPart {"Content-Disposition: form-data; name=\"f\"; filename=\"f.txt\"", "file"});
        const http_test::CurlResult result = post(QStringLiteral("/api/v1/share-files?roomId=12"),
            fileRoutesMultipartArguments(m_folder.path(), parts));
        EXPECT_EQ(result.status, testCase.status) << result.body.toStdString();
        const QList<qint64> created = newMessagesOfRoom(12, before);
        if (testCase.status != 200) {
            // Compared by its start, because the JSON parser's own message follows the prefix
            // "JSON Parse Error: ".
            EXPECT_TRUE(fileRoutesJson(result.body).value("errorText").toString().startsWith(testCase.text));
            // A bad text must stop the whole share, so the valid file in the same request creates
            // no message either.
            EXPECT_TRUE(created.isEmpty());
            continue;
        }
        ASSERT_EQ(created.size(), 1);
        EXPECT_EQ(m_world.engine()->textMessageEngine()->textMessageByTextMessageId(created[0]).text(),
            testCase.text);
    }
}
