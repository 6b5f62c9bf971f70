/*
 * Checks what the attachment requests answer and what they leave behind in the engine's records
 * and in the files on disk. Typically a test stores a message and an attachment directly through
 * the engine, runs a request through the runner, and compares both the answer and the stored
 * state, so that a right answer with a wrong side effect still fails. Two upload tests create
 * their handlers by hand instead, because they have to look at handlers that have started and not
 * yet answered. The helpers end the server's turn after their own writes and requests, before the
 * caller reads the state back.
 */
#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "EngineEvent.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "attachment/AttachmentIdToLastModifiedRequest.h"
#include "attachment/AttachmentIdToLastModifiedResponse.h"
#include "attachment/AttachmentPagesRequest.h"
#include "attachment/AttachmentPagesResponse.h"
#include "attachment/AttachmentSummaryChecksumsRequest.h"
#include "attachment/AttachmentSummaryChecksumsResponse.h"
#include "attachment/AttachmentsRequest.h"
#include "attachment/AttachmentsResponse.h"
#include "attachment/create/CreateAttachmentRequest.h"
#include "attachment/create/CreateAttachmentResponse.h"
#include "attachment/delete/DeleteAttachmentRequest.h"
#include "attachment/download/AttachmentChunkRequest.h"
#include "attachment/download/AttachmentChunkResponse.h"
#include "attachment/move_to_another_text_message/MoveAttachmentToAnotherTextMessageRequest.h"
#include "attachment/thumbnail/AttachmentThumbnailRequest.h"
#include "attachment/thumbnail/AttachmentThumbnailResponse.h"
#include "attachment/thumbnail/SetAttachmentThumbnailRequest.h"
#include "attachment/update/RenameAttachmentRequest.h"
#include "attachment/update/SetAttachmentFileChecksumRequest.h"
#include "attachment/update/UpdateAttachmentStateRequest.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "attachment/upload/AppendAttachmentChunkResponse.h"
#include "attachment/upload/AttachmentFileInfoRequest.h"
#include "attachment/upload/AttachmentFileInfoResponse.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "impl/PermissionChecker.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/ScopedFileSizeLimit.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/delete/DeleteTextMessageRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

namespace csp = client_server_protocol;

// The attachment handlers as the HTTP side runs them, over a real engine, SQLite and the
// server's attachment file store: users 1 and 2 are members of room 10, user 1 alone of room
// 20, user 3 of no room. Requests come from user 1 unless said otherwise.
class AttachmentHandlersTest : public ::testing::Test
{
protected:
    // The ids are handed to createRoom, not read back from it, so the case tables can name the
    // rooms. The tests also use 999 as an id that nothing has; that holds only while the ids given
    // out in a test stay clear of it.
    static constexpr qint64 Room = 10;
    static constexpr qint64 OtherRoom = 20;

    // Googletest builds a new fixture object for each test, so no record or file carries over from
    // one test to the next. Users come before the rooms that list them as members.
    void SetUp() override
    {
        m_server = std::make_unique<processor_test::ProcessorTestServer>(m_folder.path());
        for (const qint64 userId : {1, 2, 3})
            m_server->createUser(userId);
        m_server->createRoom(Room, {1, 2});
        m_server->createRoom(OtherRoom, {1});
        m_server->finishTurn();
        // Made last, because it takes the processor of a server that has to exist already.
        m_runner = std::make_unique<processor_test::HandlerRunner>(m_server->processor());
    }

    // The runner works on the server's processor, so it goes first. Resetting an empty pointer
    // does nothing, which lets a test take the server down itself before this runs.
    void TearDown() override
    {
        m_runner.reset();
        m_server.reset();
    }

    // Runs one request to its answer and ends the server's turn, so that the caller can compare
    // the engine's state right away. The caller names the response type and becomes its owner. A
    // missing answer is recorded as a failure and comes back as null.
    template<typename ResponseType>
    std::unique_ptr<ResponseType> run(const csp::Request &request, qint64 userId = 1)
    {
        std::unique_ptr<csp::Response> response = m_runner->run(request, userId, QByteArray());
        m_server->finishTurn();
        // ASSERT_NE would not compile here, since it returns without a value from a function that
        // has to return one. Hence the expectation followed by an explicit return.
        EXPECT_NE(response, nullptr);
        if (response == nullptr)
            return nullptr;
        EXPECT_EQ(response->requestId(), request.requestId());
        // The cast is unchecked: ResponseType must be the type that the handler of this request
        // really creates, or a base of it. The release hands ownership from the base pointer to
        // the typed one without a moment in which both own the object.
        return std::unique_ptr<ResponseType>(static_cast<ResponseType *>(response.release()));
    }

    // For requests judged by their error alone. With the base type the cast in run changes
    // nothing, so the concrete response type need not be known.
    std::unique_ptr<csp::Response> runPlain(const csp::Request &request, qint64 userId = 1)
    {
        return run<csp::Response>(request, userId);
    }

    Engine *engine() const { return m_server->engine(); }
    AttachmentEngine *attachments() const { return engine()->attachmentEngine(); }
    // Looked up through the server at each call and not kept, so no pointer to the store is left
    // in the fixture once the server is reset. Like the two accessors above, it needs a live
    // m_server.
    AttachmentFileStorage *store() const { return AttachmentFileStorage::instance(m_server->server()); }

    // Writes the message without a request. The order of calls matters where a test depends on
    // which message is a user's newest.
    qint64 createMessage(qint64 userId, qint64 roomId, const QString &text)
    {
        const qint64 id = m_server->createTextMessage(userId, roomId, text);
        m_server->finishTurn();
        return id;
    }

    // An attachment of the message in the given state, with the given checksum.
    Attachment createAttachment(qint64 textMessageId, qint64 fileSize,
        AttachmentState state = AttachmentState::Initial, const QByteArray &checksum = QByteArray())
    {
        // The engine's own call takes neither a state nor a checksum, so the record is created
        // first and then overwritten by a copy that differs in these two fields.
        const Attachment created
            = attachments()->createAttachment(textMessageId, QStringLiteral("a.bin"), fileSize);
        const Attachment changed(created.attachmentId(), created.textMessageId(), created.roomId(), state,
            created.fileName(), created.fileSize(), checksum, created.properties(),
            created.createdUtcMillis(), created.lastModifiedUtcMillis());
        attachments()->updateAttachment(changed);
        m_server->finishTurn();
        // This is the copy built here, not one read back. Tests compare it with the stored record
        // later, so they rely on updateAttachment storing the fields as given.
        return changed;
    }

    // Reads the record anew at each call, so a test sees what a request changed. After a delete it
    // gives a null attachment, which the delete test checks for.
    Attachment attachment(qint64 id) const { return attachments()->attachmentByAttachmentId(id); }
    TextMessage message(qint64 id) const
    {
        return engine()->textMessageEngine()->textMessageByTextMessageId(id);
    }

    // A file that cannot be opened reads as empty, so an empty result would not tell a missing
    // file from an empty one. The tests here compare with contents that are not empty.
    QByteArray fileBytes(qint64 attachmentId) const
    {
        QFile file(store()->attachmentFilePath(attachmentId));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The refusals checked through this helper share error code 1, so the text is what tells them
    // apart, and it is compared in full. A fatal failure in here ends the helper and not the test
    // that called it.
    static void expectError(const csp::Response *response, const QString &text)
    {
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->error().errorCode(), 1);
        EXPECT_EQ(response->error().errorText(), text);
    }

    // Success is an error object equal to a default-constructed one.
    static void expectNoError(const csp::Response *response)
    {
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->error(), csp::ResponseError());
    }

    // Members are destroyed in reverse order of declaration. The folder stands first so that it
    // outlives the server, whose files lie in it.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    std::unique_ptr<processor_test::HandlerRunner> m_runner;
};

TEST_F(AttachmentHandlersTest, CreateAttachesToTheNewestOwnMessageOrToTheNamedOneWhereverItIs)
{
    // Laid out so that a wrong choice shows: user 1 has an older and a newer message in room 10,
    // user 2 wrote one between them, and user 1's latest message of all is in room 20. Taking the
    // first one, another user's, or the latest in any room would give a different id from the
    // expected one.
    const qint64 older = createMessage(1, Room, QStringLiteral("older"));
    const qint64 otherUsers = createMessage(2, Room, QStringLiteral("not mine"));
    const qint64 newest = createMessage(1, Room, QStringLiteral("newest"));
    const qint64 elsewhere = createMessage(1, OtherRoom, QStringLiteral("in the other room"));
    Q_UNUSED(older)
    struct Case
    {
        const char *name;
        qint64 roomId;
        qint64 textMessageId;
        qint64 expectedTextMessageId;
        qint64 expectedRoomId;
    };
    // In the last two rows the room asked for and the room expected differ. For example, room 10
    // with a message of room 20 has to give an attachment of room 20: the room is taken from the
    // message, not from the request.
    const QList<Case> cases = {
        {"-1: the requester's newest message in the room", Room, -1, newest, Room},
        {"a real id: its message, the room id unused", Room, elsewhere, elsewhere, OtherRoom},
        {"a real id of another user's message", OtherRoom, otherUsers, otherUsers, Room},
    };
    qint32 requestId = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = run<csp::CreateAttachmentResponse>(csp::CreateAttachmentRequest(
            requestId++, c.roomId, c.textMessageId, QStringLiteral("f.txt"), 42));
        expectNoError(response.get());
        const Attachment &created = response->attachment();
        ASSERT_FALSE(created.isNull());
        EXPECT_EQ(created.textMessageId(), c.expectedTextMessageId);
        EXPECT_EQ(created.roomId(), c.expectedRoomId);
        EXPECT_EQ(created.attachmentState(), AttachmentState::Initial);
        EXPECT_EQ(created.fileName(), "f.txt");
        EXPECT_EQ(created.fileSize(), 42);
        EXPECT_TRUE(created.fileChecksum().isEmpty());
        // The answer must carry the attachment as it was stored, not just an echo of the request.
        EXPECT_EQ(attachment(created.attachmentId()), created);
        // The message is marked as modified by the requester: the only reader now.
        const TextMessage changed = message(c.expectedTextMessageId);
        // In the third case the message was written by user 2, and still only user 1 is listed
        // afterwards: the change drops the other readers' timestamps, the author's included.
        EXPECT_EQ(changed.properties().m_textMessageReadTimestamps.keys(), QList<qint64> {1});
        // Not less, rather than greater, because both times can fall into the same millisecond.
        EXPECT_GE(changed.lastModifiedUtcMillis(), created.createdUtcMillis());
    }
}

TEST_F(AttachmentHandlersTest, CreateWithoutTargetMessageIsAnErrorAndCreatesNothing)
{
    // Keeps room 10 from being empty, so the first case fails only if -1 looks at who wrote a
    // message. Room 20 stays without messages for the second case.
    createMessage(2, Room, QStringLiteral("user 2's, not user 1's"));
    test_support::LogCapture log;
    struct Case
    {
        const char *name;
        qint64 roomId;
        qint64 textMessageId;
    };
    const QList<Case> cases = {
        {"-1 with no own message in the room", Room, -1},
        {"-1 in a room without messages", OtherRoom, -1},
        {"an unknown message id", Room, 999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the line logged in the first case would satisfy the log check of the later
        // ones.
        log.clear();
        const auto response = run<csp::CreateAttachmentResponse>(
            csp::CreateAttachmentRequest(5, c.roomId, c.textMessageId, QStringLiteral("f.txt"), 1));
        expectError(
            response.get(), QStringLiteral("Attempt to create attachments for non-existent TextMessage."));
        // The refusal still comes as a typed response, with a null attachment in it.
        EXPECT_TRUE(response->attachment().isNull());
        EXPECT_TRUE(
            log.contains(QtCriticalMsg, "Attempt to create attachments for non-existent TextMessage."));
    }
    // This counts the attachments of the whole engine. Zero is right because this test never
    // stores one itself, so an attachment hung on user 2's message would be noticed too.
    EXPECT_EQ(attachments()->attachmentCount(), 0);
}

TEST_F(AttachmentHandlersTest, DeletingTheLastAttachmentTakesAnEmptyMessageOnlyWithTheRightToDeleteIt)
{
    // User 2 may not delete user 1's messages; the central check of a delete request would
    // say so too.
    ASSERT_TRUE(network_message_processor_impl::PermissionChecker(2, engine())
                    .checkPermission(csp::DeleteTextMessageRequest(0, createMessage(1, Room, QString())))
                    .isDenied());
    struct Case
    {
        const char *name;
        QString text;
        int otherAttachments;
        qint64 requester;
        bool messageGoes;
    };
    // The message goes only if its text is empty, no other attachment is left and the requester
    // may delete it. The first row meets all three conditions, and each later row breaks exactly
    // one. In the second row user 2 still removes the attachment without an error, and only the
    // message stays.
    const QList<Case> cases = {
        {"empty, last attachment, own message", QString(), 0, 1, true},
        {"empty, last attachment, no right to delete", QString(), 0, 2, false},
        {"with text", QStringLiteral("words"), 0, 1, false},
        {"another attachment remains", QString(), 1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own message, because the first one loses it.
        const qint64 messageId = createMessage(1, Room, c.text);
        const Attachment deleted = createAttachment(messageId, 10);
        for (int i = 0; i < c.otherAttachments; ++i)
            createAttachment(messageId, 10);
        expectNoError(runPlain(csp::DeleteAttachmentRequest(3, deleted.attachmentId()), c.requester).get());
        EXPECT_TRUE(attachment(deleted.attachmentId()).isNull());
        const TextMessage after = message(messageId);
        EXPECT_EQ(after.isNull(), c.messageGoes);
        // A message that is gone has no timestamps or attachments left to compare.
        if (!after.isNull()) {
            // A message that stays counts as modified by whoever deleted the attachment: in the
            // second case the only reader left is user 2, although the message is user 1's.
            EXPECT_EQ(after.properties().m_textMessageReadTimestamps.keys(), QList<qint64> {c.requester});
            EXPECT_EQ(attachments()->attachmentsByTextMessageId(messageId).size(), c.otherAttachments);
        }
    }
    expectError(runPlain(csp::DeleteAttachmentRequest(4, 999)).get(),
        QStringLiteral("Attachment not found by attachmentId=999."));
}

TEST_F(AttachmentHandlersTest, RenameTrimsWhiteSpaceAndRefusesANameOfWhiteSpaceOnly)
{
    const Attachment stored = createAttachment(createMessage(1, Room, QStringLiteral("m")), 10);
    struct Case
    {
        const char *name;
        QString requested;
        QString stored;
    };
    // White space is taken from both ends only. The space inside "report 2.pdf" and the no-break
    // space inside the third name stay, while the next-line character U+0085 and the no-break
    // space U+00A0 at the ends go just as plain spaces do.
    const QList<Case> cases = {
        {"spaces", QStringLiteral("  report.pdf  "), QStringLiteral("report.pdf")},
        {"tab and next line", QStringLiteral("\treport 2.pdf") + QChar(0x85), QStringLiteral("report 2.pdf")},
        {"no-break spaces", QChar(0xA0) + QStringLiteral("r\u00A0s.txt") + QChar(0xA0),
            QStringLiteral("r\u00A0s.txt")},
        {"line ends", QStringLiteral("\r\nnotes\n\v\f"), QStringLiteral("notes")},
    };
    // The cases rename one and the same attachment in turn, so each starts from the name that the
    // case before it left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectNoError(runPlain(csp::RenameAttachmentRequest(1, stored.attachmentId(), c.requested)).get());
        const Attachment renamed = attachment(stored.attachmentId());
        EXPECT_EQ(renamed.fileName(), c.stored);
        EXPECT_EQ(renamed.fileSize(), stored.fileSize());
        EXPECT_EQ(renamed.createdUtcMillis(), stored.createdUtcMillis());
    }
    // White space only, from inside and outside ASCII. Trimming leaves nothing of it, and an empty
    // name is refused.
    const QString whiteSpaceOnly = QStringLiteral(" \t") + QChar(0x85) + QChar(0xA0) + QChar(0x2003);
    expectError(runPlain(csp::RenameAttachmentRequest(2, stored.attachmentId(), whiteSpaceOnly)).get(),
        QStringLiteral("Attachment filename cannot be empty"));
    // "notes" is what the last row of the table stored. Reordering the rows changes the name to
    // expect here.
    EXPECT_EQ(attachment(stored.attachmentId()).fileName(), "notes");
    expectError(runPlain(csp::RenameAttachmentRequest(3, 999, QStringLiteral("x"))).get(),
        QStringLiteral("Attachment not found by attachmentId=999."));
}

TEST_F(AttachmentHandlersTest, ChecksumIsSetOnceAndOpensTheUpload)
{
    const Attachment stored = createAttachment(createMessage(1, Room, QStringLiteral("m")), 10,
        AttachmentState::ChecksumCalculationOnClientSideInProgress);
    // No file is written in this test: the checksum is taken as the client gives it, with nothing
    // to compare it with yet.
    const QByteArray checksum(20, '\x11');
    // One request does two things: it stores the checksum and moves the state on from calculation
    // to upload in progress, the state in which chunks are accepted.
    expectNoError(runPlain(csp::SetAttachmentFileChecksumRequest(1, stored.attachmentId(), checksum)).get());
    Attachment after = attachment(stored.attachmentId());
    EXPECT_EQ(after.fileChecksum(), checksum);
    EXPECT_EQ(after.attachmentState(), AttachmentState::UploadFromClientToServerInProgress);
    EXPECT_EQ(after.fileName(), stored.fileName());

    // A second time fails, with the same value too, and leaves the state.
    after.setAttachmentState(AttachmentState::UploadFromClientToServerFailed);
    // The state is moved to failed first so that a repeated request which reopened the upload
    // would show. Had it stayed at upload in progress, such a change would go unnoticed.
    attachments()->updateAttachment(after);
    for (const QByteArray &again : {checksum, QByteArray(20, '\x22')}) {
        expectError(runPlain(csp::SetAttachmentFileChecksumRequest(2, stored.attachmentId(), again)).get(),
            QStringLiteral("Attachment already has checksum"));
        EXPECT_EQ(attachment(stored.attachmentId()), after);
    }
    // The text is compared in full, and here it does not name the id, unlike the one for rename
    // and delete.
    expectError(runPlain(csp::SetAttachmentFileChecksumRequest(3, 999, checksum)).get(),
        QStringLiteral("Attachment not found by attachmentId."));
}

TEST_F(AttachmentHandlersTest, ClientSetsOnlyItsOwnStatesAndTheFinalStateStays)
{
    const Attachment stored = createAttachment(createMessage(1, Room, QStringLiteral("m")), 10);
    struct Case
    {
        AttachmentState requested;
        QString error;
    };
    // The accepted states come first and end with Initial, so each of them is a real change from
    // the state before. The four refused ones then have to leave Initial in place.
    const QList<Case> cases = {
        {AttachmentState::ChecksumCalculationOnClientSideInProgress, QString()},
        {AttachmentState::ChecksumCalculationOnClientSideFailed, QString()},
        {AttachmentState::UploadFromClientToServerInProgress, QString()},
        {AttachmentState::UploadFromClientToServerFailed, QString()},
        {AttachmentState::Initial, QString()},
        {AttachmentState::ChecksumVerificationOnServerSideInProgress,
            QStringLiteral(
                "AttachmentState ChecksumVerificationOnServerSideInProgress cannot be set by a client")},
        {AttachmentState::ChecksumVerificationOnServerSideMismatch,
            QStringLiteral(
                "AttachmentState ChecksumVerificationOnServerSideMismatch cannot be set by a client")},
        {AttachmentState::ChecksumVerificationOnServerSideFailed,
            QStringLiteral(
                "AttachmentState ChecksumVerificationOnServerSideFailed cannot be set by a client")},
        {AttachmentState::ReadyForDownloadFromServerToClient,
            QStringLiteral("AttachmentState ReadyForDownloadFromServerToClient cannot be set by a client")},
    };
    // Follows the state the record should have: it moves on only when a request is accepted, so
    // after a refusal the check expects the previous state.
    AttachmentState current = stored.attachmentState();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested.name().toStdString());
        const auto response
            = runPlain(csp::UpdateAttachmentStateRequest(1, stored.attachmentId(), c.requested));
        if (c.error.isEmpty()) {
            expectNoError(response.get());
            current = c.requested;
        } else {
            expectError(response.get(), c.error);
        }
        EXPECT_EQ(attachment(stored.attachmentId()).attachmentState(), current);
    }

    // Once the server has verified the file, no state is taken any more.
    attachments()->updateAttachmentState(
        stored.attachmentId(), AttachmentState::ReadyForDownloadFromServerToClient);
    // The first of these states was accepted a moment ago. The second would be refused anyway, but
    // with the text about what a client may set; getting the final-state text instead shows that
    // the stored state is looked at before the requested one.
    for (const AttachmentState requested : {AttachmentState::UploadFromClientToServerInProgress,
             AttachmentState::ReadyForDownloadFromServerToClient}) {
        expectError(runPlain(csp::UpdateAttachmentStateRequest(2, stored.attachmentId(), requested)).get(),
            QStringLiteral("AttachmentState is in it's final state."));
    }
    EXPECT_EQ(attachment(stored.attachmentId()).attachmentState(),
        AttachmentState::ReadyForDownloadFromServerToClient);
    // Initial is a state a client may set, so the unknown id is the only reason left to refuse.
    expectError(runPlain(csp::UpdateAttachmentStateRequest(3, 999, AttachmentState::Initial)).get(),
        QStringLiteral("Attachment not found by attachmentId."));
}

TEST_F(AttachmentHandlersTest, AppendOutsideAnUploadInProgressLeavesTheFileAndState)
{
    const qint64 messageId = createMessage(1, Room, QStringLiteral("m"));
    for (const AttachmentState state :
        {AttachmentState::Initial, AttachmentState::UploadFromClientToServerFailed,
            AttachmentState::ReadyForDownloadFromServerToClient}) {
        SCOPED_TRACE(state.name().toStdString());
        // Each state gets its own attachment, with a checksum and with room for three more bytes
        // after "abc", so that the state is what stands in the way of the chunk.
        const Attachment stored = createAttachment(messageId, 6, state, QByteArray(20, 'c'));
        // The file has contents before the request so that a write would show: "xyz" put at offset
        // 0 would replace them, and added at the end it would give "abcxyz".
        ASSERT_TRUE(store()->writeAttachmentFile(stored.attachmentId(), "abc"));
        const auto response = run<csp::AppendAttachmentChunkResponse>(
            csp::AppendAttachmentChunkRequest(7, stored.attachmentId(), 0, "xyz"));
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->attachmentId(), stored.attachmentId());
        EXPECT_EQ(response->chunkError(), AppendAttachmentChunkError::WrongAttachmentStateError);
        EXPECT_EQ(fileBytes(stored.attachmentId()), "abc");
        // The refusal does not touch the record. That differs from a wrong offset during an
        // upload, which marks the upload as failed.
        EXPECT_EQ(attachment(stored.attachmentId()), stored);
    }
    // The chunk answer reports its outcome in chunkError, and it repeats the id asked for even
    // when no attachment has it.
    const auto missing
        = run<csp::AppendAttachmentChunkResponse>(csp::AppendAttachmentChunkRequest(8, 999, 0, "xyz"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->attachmentId(), 999);
    EXPECT_EQ(missing->chunkError(), AppendAttachmentChunkError::AttachmentNotFoundByAttachmentIdError);
}

TEST_F(AttachmentHandlersTest, EachWaitingAppendFinishesOnlyOnItsOwnCompletion)
{
    const qint64 messageId = createMessage(1, Room, QStringLiteral("m"));
    // A size of 100 is far more than the few bytes sent, so neither upload gets complete during
    // the test.
    const qint64 shared = createAttachment(
        messageId, 100, AttachmentState::UploadFromClientToServerInProgress, QByteArray(20, 'c'))
                              .attachmentId();
    const qint64 other = createAttachment(
        messageId, 100, AttachmentState::UploadFromClientToServerInProgress, QByteArray(20, 'c'))
                             .attachmentId();
    // All with request id 7, started in one turn. The first append of the shared attachment
    // is written in part (the file may not grow beyond 2 bytes meanwhile) and waits for a later
    // pass of the loop; the next two wait behind it in the store's queue; the append of the
    // other attachment is written and answered at once, while the three wait.
    struct Started
    {
        qint64 attachmentId;
        qint64 offset;
        QByteArray data;
        AppendAttachmentChunkError expected;
    };
    // An offset is judged when its append has its turn, not when it is started. At the start the
    // shared file holds at most 2 bytes. Once "aaaa" is complete it holds 4, so offset 4 fits and
    // the file grows to 8; offset 50 then matches nothing and is refused.
    const QList<Started> appends = {
        {shared, 0, "aaaa", AppendAttachmentChunkError::NoError},
        {shared, 4, "bbbb", AppendAttachmentChunkError::NoError},
        {shared, 50, "cccc", AppendAttachmentChunkError::WrongChunkOffsetError},
        {other, 0, "dddd", AppendAttachmentChunkError::NoError},
    };
    // One list per append, since the common request id cannot tell the answers apart. A completion
    // that reached the wrong handler would leave two answers in one list and none in another.
    QList<QList<csp::AppendAttachmentChunkResponse>> answers(appends.size());
    // Guarded pointers, because the handlers delete themselves. They turn null when that happens,
    // which is what the wait below looks for.
    QList<QPointer<RequestHandler>> handlers;
    for (qsizetype i = 0; i < appends.size(); ++i) {
        const Started &a = appends[i];
        RequestHandler *handler = m_server->processor()->createRequestHandler(
            csp::AppendAttachmentChunkRequest(7, a.attachmentId, a.offset, a.data), 1, QByteArray());
        ASSERT_NE(handler, nullptr);
        // Connected before the start, because an append that need not wait is answered within
        // startAndDeleteLater itself. With the handler as context, the connection ends together
        // with it.
        QObject::connect(
            handler, &RequestHandler::responseCreated, handler, [&answers, i](csp::Response *response) {
                // The receiver owns the response. It is copied into the list and then deleted, as
                // nothing else frees it.
                answers[i].append(*static_cast<csp::AppendAttachmentChunkResponse *>(response));
                delete response;
            });
        handlers.append(handler);
        if (i == 0) {
            // The limit lasts for this block only. It has to cover the first write, which it cuts
            // short after 2 of 4 bytes, and be gone before the other attachment's append starts
            // and before the loop writes the rest.
            processor_test::ScopedFileSizeLimit limit(2);
            ASSERT_TRUE(limit.isActive());
            handler->startAndDeleteLater();
        } else {
            handler->startAndDeleteLater();
        }
    }
    // Only the other attachment's append is answered yet.
    EXPECT_EQ((QList<qsizetype> {answers[0].size(), answers[1].size(), answers[2].size(), answers[3].size()}),
        (QList<qsizetype> {0, 0, 0, 1}));
    // Waits for the handlers to be gone and not just for their answers, so the check for exactly
    // one answer each below also covers anything sent late.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return std::all_of(handlers.cbegin(), handlers.cend(), [](const auto &h) { return h.isNull(); });
    }));
    for (qsizetype i = 0; i < appends.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(answers[i].size(), 1);
        EXPECT_EQ(answers[i][0].requestId(), 7);
        EXPECT_EQ(answers[i][0].attachmentId(), appends[i].attachmentId);
        EXPECT_EQ(answers[i][0].chunkError(), appends[i].expected);
    }
    // The first append is finished without a gap or a repeated part, the second follows it, and
    // nothing of the refused "cccc" gets into the file.
    EXPECT_EQ(fileBytes(shared), "aaaabbbb");
    EXPECT_EQ(fileBytes(other), "dddd");
    // The refused chunk marks the upload as failed.
    m_server->finishTurn();
    EXPECT_EQ(attachment(shared).attachmentState(), AttachmentState::UploadFromClientToServerFailed);
    EXPECT_EQ(attachment(other).attachmentState(), AttachmentState::UploadFromClientToServerInProgress);
}

TEST_F(AttachmentHandlersTest, AppendStillWaitingWhenTheServerGoesIsAnsweredAndFreed)
{
    const qint64 attachmentId = createAttachment(createMessage(1, Room, QStringLiteral("m")), 100,
        AttachmentState::UploadFromClientToServerInProgress, QByteArray(20, 'c'))
                                    .attachmentId();
    RequestHandler *handler = m_server->processor()->createRequestHandler(
        csp::AppendAttachmentChunkRequest(7, attachmentId, 0, "aaaa"), 1, QByteArray());
    ASSERT_NE(handler, nullptr);
    // Declared before anything that can answer and kept until the end of the test, since the
    // handler's lambda writes into it by reference.
    QList<int> errors;
    QObject::connect(handler, &RequestHandler::responseCreated, handler, [&errors](csp::Response *response) {
        errors.append(static_cast<csp::AppendAttachmentChunkResponse *>(response)->chunkError().value());
        delete response;
    });
    QPointer<RequestHandler> alive(handler);
    {
        // The limit stops the write after 2 of the 4 bytes and is lifted at the end of the block.
        // The event loop does not run before the server is destroyed, so the rest stays waiting.
        processor_test::ScopedFileSizeLimit limit(2);
        ASSERT_TRUE(limit.isActive());
        handler->startAndDeleteLater();
    }
    // If the append had been answered already, the rest of the test would show nothing about a
    // waiting one.
    ASSERT_TRUE(errors.isEmpty());
    // The store drops its queue with the server.
    m_runner.reset();
    m_server.reset();
    // Checked before the loop runs again: the answer has to come while the server is being
    // destroyed, once, and with UnknownError in place of silence.
    EXPECT_EQ(errors, QList<int> {int(AppendAttachmentChunkError::UnknownError)});
    // The handler may be deleted only by a later pass of the loop. If it has gone already, the
    // wait ends at once.
    EXPECT_TRUE(test_support::runEventLoopUntil([&alive] { return alive.isNull(); }));
}

TEST_F(AttachmentHandlersTest, FileInfoTellsTheUploadedSizeAndAnswersAnUnknownIdWithoutError)
{
    const Attachment stored = createAttachment(createMessage(1, Room, QStringLiteral("m")), 10);
    test_support::LogCapture log;
    struct Case
    {
        const char *name;
        qint64 attachmentId;
        QByteArray file;
        bool exists;
        qint64 size;
    };
    // The order matters: the first two rows use the same attachment, and the second one writes its
    // file. An empty file column means that nothing is written.
    const QList<Case> cases = {
        {"no file yet", stored.attachmentId(), QByteArray(), false, 0},
        {"part of the file", stored.attachmentId(), "abcd", true, 4},
        {"unknown id", 999, QByteArray(), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(store()->writeAttachmentFile(c.attachmentId, c.file));
        }
        const auto response
            = run<csp::AttachmentFileInfoResponse>(csp::AttachmentFileInfoRequest(1, c.attachmentId));
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->attachmentId(), c.attachmentId);
        EXPECT_EQ(response->isFileExistOnServer(), c.exists);
        EXPECT_EQ(response->uploadedPartSize(), c.size);
    }
    // In the fields checked above, an unknown id looks the same as an attachment without a file:
    // it does not exist and has size 0. The log is where the two differ.
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Attachment not fount by attachmentId=999"));
}

TEST_F(AttachmentHandlersTest, ChunkReadsServeWhatTheFileHoldsAndRefuseWhatTheStoreRefuses)
{
    const Attachment stored = createAttachment(createMessage(1, Room, QStringLiteral("m")), 100,
        AttachmentState::UploadFromClientToServerInProgress, QByteArray(20, 'c'));
    // An unfinished upload: ten of its hundred bytes.
    ASSERT_TRUE(store()->writeAttachmentFile(stored.attachmentId(), "0123456789"));
    const QString refused = QStringLiteral("Cannot read attachment chunk");
    struct Case
    {
        const char *name;
        qint64 attachmentId;
        qint64 offset;
        qint32 length;
        QByteArray data;
        QString error;
    };
    // Reading past what is there is no error, it just gives less: offset 8 with length 1000 gives
    // "89", and offsets 10 and 50 give nothing. The upper bound applies to the length asked for
    // and not to what the file holds, so 8384513 is refused although there are only ten bytes to
    // read.
    const QList<Case> cases = {
        {"within the file", stored.attachmentId(), 2, 4, "2345", QString()},
        {"across the end", stored.attachmentId(), 8, 1000, "89", QString()},
        {"at the end", stored.attachmentId(), 10, 4, QByteArray(), QString()},
        {"past the end", stored.attachmentId(), 50, 4, QByteArray(), QString()},
        {"the most one answer carries", stored.attachmentId(), 0, 8384512, "0123456789", QString()},
        {"more than one answer carries", stored.attachmentId(), 0, 8384513, QByteArray(), refused},
        {"negative length", stored.attachmentId(), 0, -1, QByteArray(), refused},
        {"negative offset", stored.attachmentId(), -1, 4, QByteArray(), refused},
        {"no file", 999, 0, 4, QByteArray(), refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = run<csp::AttachmentChunkResponse>(
            csp::AttachmentChunkRequest(3, c.attachmentId, c.offset, c.length));
        ASSERT_NE(response, nullptr);
        if (c.error.isEmpty())
            expectNoError(response.get());
        else
            expectError(response.get(), c.error);
        // A refused read repeats the id and offset it was asked for as well, and carries no data.
        EXPECT_EQ(response->attachmentId(), c.attachmentId);
        EXPECT_EQ(response->offset(), c.offset);
        EXPECT_EQ(response->data(), c.data);
    }
}

TEST_F(AttachmentHandlersTest, ThumbnailsAreWrittenReadAndReportedMissing)
{
    const Attachment stored = createAttachment(createMessage(1, Room, QStringLiteral("m")), 10);
    // Only the first eight bytes are those of a PNG file and the rest is filler, so the round trip
    // below also shows that the picture is stored without being decoded.
    const QByteArray image = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, '\x07');
    // Before a thumbnail is set, reading it is an error and not an empty success.
    const auto missingRead
        = run<csp::AttachmentThumbnailResponse>(csp::AttachmentThumbnailRequest(1, stored.attachmentId()));
    expectError(missingRead.get(), QStringLiteral("Cannot read attachment thumbnail"));
    EXPECT_TRUE(missingRead->thumbnailImageData().isEmpty());

    expectNoError(runPlain(csp::SetAttachmentThumbnailRequest(2, stored.attachmentId(), image)).get());
    const Attachment after = attachment(stored.attachmentId());
    // Besides writing the file, the request sets a flag in the record, which is how a reader of
    // the record learns that there is a thumbnail.
    EXPECT_TRUE(after.properties().m_hasThumbnail);
    EXPECT_EQ(after.fileName(), stored.fileName());
    const auto read
        = run<csp::AttachmentThumbnailResponse>(csp::AttachmentThumbnailRequest(3, stored.attachmentId()));
    expectNoError(read.get());
    EXPECT_EQ(read->attachmentId(), stored.attachmentId());
    EXPECT_EQ(read->thumbnailImageData(), image);

    test_support::LogCapture log;
    expectError(runPlain(csp::SetAttachmentThumbnailRequest(4, 999, image)).get(),
        QStringLiteral("Attachment not found by attachmentId=999."));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Attachment not found by attachmentId=999."));

    // A folder where the thumbnail's file belongs: the write fails and the record stays.
    const Attachment blocked = createAttachment(createMessage(1, Room, QStringLiteral("n")), 10);
    // The probe goes through the store itself, to prove that the path built by hand below is the
    // one the store uses. If the naming changed, the isFile check would stop the test, and no
    // folder would be put in a place that blocks nothing.
    ASSERT_TRUE(store()->writeThumbnailFile(blocked.attachmentId(), "probe"));
    const QString thumbnailPath
        = store()->attachmentFilePath(blocked.attachmentId()) + QStringLiteral("_thumb.png");
    ASSERT_TRUE(QFileInfo(thumbnailPath).isFile());
    ASSERT_TRUE(QFile::remove(thumbnailPath));
    // mkpath creates a folder with the name of the thumbnail file. The probe had to be removed
    // first, because a folder cannot be made where a file of that name exists.
    ASSERT_TRUE(QDir().mkpath(thumbnailPath));
    log.clear();
    expectError(runPlain(csp::SetAttachmentThumbnailRequest(5, blocked.attachmentId(), image)).get(),
        QStringLiteral("Cannot set attachment thumbnail"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Cannot set attachment thumbnail"));
    EXPECT_EQ(attachment(blocked.attachmentId()), blocked);
}

TEST_F(AttachmentHandlersTest, ListingsCoverTheRequestedRoomsAndIds)
{
    const qint64 messageId = createMessage(1, Room, QStringLiteral("m"));
    const Attachment first = createAttachment(messageId, 1);
    const Attachment second = createAttachment(messageId, 2);
    const Attachment third = createAttachment(messageId, 3);

    // The ids are out of order, with one unknown and one given twice. The unknown one is left out
    // without an error and the repeated one comes once, which leaves two attachments.
    const auto byIds = run<csp::AttachmentsResponse>(
        csp::AttachmentsRequest(1, {third.attachmentId(), 999, first.attachmentId(), first.attachmentId()}));
    ASSERT_NE(byIds, nullptr);
    EXPECT_EQ(byIds->attachments(),
        attachments()->attachmentsByAttachmentIds({first.attachmentId(), third.attachmentId()}));
    EXPECT_EQ(byIds->attachments().size(), 2);

    // The range begins at the second attachment, so the first must be missing from the answer, and
    // it ends ten ids past the third. Ids without an attachment add no entry, and the answer still
    // repeats the range as requested.
    const EntityIdRange range(second.attachmentId(), third.attachmentId() + 10);
    const auto map = run<csp::AttachmentIdToLastModifiedResponse>(
        csp::AttachmentIdToLastModifiedRequest(2, Room, range));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->roomId(), Room);
    EXPECT_EQ(map->requestedAttachmentIdRange(), range);
    EXPECT_EQ(map->attachmentIdToLastModifiedMap().entityIds(),
        (FlatSet<qint64> {second.attachmentId(), third.attachmentId()}));

    // Three attachments in pages of two make two pages, the last with a single attachment.
    const auto pages = run<csp::AttachmentPagesResponse>(csp::AttachmentPagesRequest(3, Room, 2));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->roomId(), Room);
    EXPECT_EQ(pages->attachmentPages(), attachments()->attachmentPagesByRoomId(Room, 2));
    EXPECT_EQ(pages->attachmentPages().size(), 2);

    // Every room of the requester, the one without attachments too; none for a user in no room.
    const auto sums
        = run<csp::AttachmentSummaryChecksumsResponse>(csp::AttachmentSummaryChecksumsRequest(4, 2));
    ASSERT_NE(sums, nullptr);
    // The sums are taken from the engine with the same page size of 2 as in the request. Comparing
    // whole maps catches an extra room as well as a missing one.
    const QMap<qint64, QByteArray> expected {
        {Room, attachments()->attachmentSummaryChecksumByRoomId(Room, 2)},
        {OtherRoom, attachments()->attachmentSummaryChecksumByRoomId(OtherRoom, 2)}};
    EXPECT_EQ(sums->roomIdToChecksumMap(), expected);
    // Guards the comparison above: if both rooms had the same sum, an answer that mixed them up
    // would pass.
    EXPECT_NE(expected.value(Room), expected.value(OtherRoom));
    const auto none
        = run<csp::AttachmentSummaryChecksumsResponse>(csp::AttachmentSummaryChecksumsRequest(5, 2), 3);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->roomIdToChecksumMap().isEmpty());
}

TEST_F(AttachmentHandlersTest, MoveFollowsTheTargetMessageAndAnswersSuccessWhateverTheEngineDid)
{
    const Attachment stored = createAttachment(createMessage(1, Room, QStringLiteral("m")), 10);
    const qint64 target = createMessage(1, OtherRoom, QStringLiteral("target"));
    // The request names only the target message. The attachment's room changes from 10 to 20 along
    // with it.
    expectNoError(
        runPlain(csp::MoveAttachmentToAnotherTextMessageRequest(1, stored.attachmentId(), target)).get());
    const Attachment moved = attachment(stored.attachmentId());
    EXPECT_EQ(moved.textMessageId(), target);
    EXPECT_EQ(moved.roomId(), OtherRoom);
    // Neither an unknown target nor an unknown attachment is reported, so the answer does not tell
    // whether anything moved. That can only be seen by reading the attachment again.
    expectNoError(
        runPlain(csp::MoveAttachmentToAnotherTextMessageRequest(2, stored.attachmentId(), 999)).get());
    expectNoError(runPlain(csp::MoveAttachmentToAnotherTextMessageRequest(3, 999, target)).get());
    // Compared after both requests: the one with the unknown target must not have taken the
    // attachment off the message it was moved to before.
    EXPECT_EQ(attachment(stored.attachmentId()), moved);
}

} // namespace
