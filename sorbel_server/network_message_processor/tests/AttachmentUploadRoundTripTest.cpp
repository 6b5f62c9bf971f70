/*
 * Drives attachment uploads from client requests to the bytes on the server's disk and checks what
 * each side gets to see. An upload is created, given its SHA-1 checksum, filled chunk by chunk
 * from offset 0, and then verified by the server, which ends it as ready for download or as a
 * mismatch. The fixture's helpers wrap each request in a send and a wait for the answer, while
 * state and file content are read straight from the server object in the same process. Because
 * events reach a client later than the server's state changes, the tests sync a client before they
 * judge what it saw.
 */
#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "attachment/create/AttachmentCreatedEvent.h"
#include "attachment/create/CreateAttachmentRequest.h"
#include "attachment/create/CreateAttachmentResponse.h"
#include "attachment/download/AttachmentChunkRequest.h"
#include "attachment/download/AttachmentChunkResponse.h"
#include "attachment/update/AttachmentChangedEvent.h"
#include "attachment/update/SetAttachmentFileChecksumRequest.h"
#include "attachment/update/UpdateAttachmentStateRequest.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "attachment/upload/AppendAttachmentChunkResponse.h"
#include "attachment/upload/AttachmentFileInfoRequest.h"
#include "attachment/upload/AttachmentFileInfoResponse.h"
#include "attachment/upload/AttachmentUploadProgressEvent.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/update/TextMessageChangedEvent.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;

// Uploads by frame clients over TLS on loopback, through dispatch, the permission check and the
// handlers into the server's file store: users 1 and 2 share room 10; each has a message there.
class AttachmentUploadRoundTripTest : public ::testing::Test
{
protected:
    static constexpr qint64 Room = 10;

    void SetUp() override
    {
        // The order matters: the room needs its users, the messages need the room, and
        // finishTurn() closes this setup before a client connects.
        m_server = std::make_unique<processor_test::ProcessorTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->createUser(2);
        m_server->createRoom(Room, {1, 2});
        m_messageOf1 = m_server->createTextMessage(1, Room, QStringLiteral("files"));
        m_messageOf2 = m_server->createTextMessage(2, Room, QStringLiteral("more files"));
        m_server->finishTurn();
        m_uploader = std::make_unique<processor_test::FrameTestClient>(m_server.get());
        m_uploader->bindTo(m_server->createSession(1));
        m_member = std::make_unique<processor_test::FrameTestClient>(m_server.get());
        m_member->bindTo(m_server->createSession(2));
        // Clearing comes after the sync, so that whatever the sync still takes in is dropped too.
        // Tests that expect exactly one event, such as the created event, count from this point.
        m_uploader->sync();
        m_member->sync();
        m_uploader->clearReceived();
        m_member->clearReceived();
    }

    void TearDown() override
    {
        // Both clients were built with a plain pointer to the server, so they go first. The server
        // goes before the folder that it was given, which as a member is destroyed only after this
        // method.
        m_uploader.reset();
        m_member.reset();
        m_server.reset();
    }

    // The one message of the type among what the client received, of the request id.
    template<typename Type>
    static QList<const Type *> received(
        const processor_test::FrameTestClient &client, NetworkMessageType type, qint32 requestId = -1)
    {
        // The list holds plain pointers, which do not keep the messages alive by themselves.
        QList<const Type *> found;
        for (const auto &message : client.receivedOf(type)) {
            // The cast is unchecked: Type must be the class that belongs to the given message
            // type.
            const auto *typed = static_cast<const Type *>(message.data());
            // Only responses carry a request id to compare. For event types the branch is compiled
            // out and requestId has no effect; for responses -1 switches the filter off.
            if constexpr (std::is_base_of_v<csp::Response, Type>) {
                if (requestId != -1 && typed->requestId() != requestId)
                    continue;
            }
            found.append(typed);
        }
        return found;
    }

    // Sends the request and waits for its one response.
    template<typename Type>
    const Type *ask(
        processor_test::FrameTestClient &client, const csp::Request &request, NetworkMessageType type)
    {
        client.send(request);
        // The event loop runs during the wait, so the server's work and the client's reception go
        // on while this method blocks.
        const bool answered = test_support::runEventLoopUntil(
            [&] { return !received<Type>(client, type, request.requestId()).isEmpty(); }, 300000);
        EXPECT_TRUE(answered) << "no answer to request " << request.requestId();
        const QList<const Type *> responses = received<Type>(client, type, request.requestId());
        // Answers stay in the client's received list, so a client must not reuse a request id for
        // the same response type within a test. A second match fails here; after a timeout the
        // caller gets null.
        EXPECT_EQ(responses.size(), 1);
        return responses.isEmpty() ? nullptr : responses.first();
    }

    int append(processor_test::FrameTestClient &client, qint32 requestId, qint64 attachmentId, qint64 offset,
        const QByteArray &data)
    {
        // A refusal is not a failure at this level: the error value is handed back so that tests
        // can expect a certain one. An accepted chunk gives 0, and -1 means that no answer came.
        const auto *response = ask<csp::AppendAttachmentChunkResponse>(client,
            csp::AppendAttachmentChunkRequest(requestId, attachmentId, offset, data),
            NetworkMessageType::AppendAttachmentChunkResponse);
        if (response == nullptr)
            return -1;
        EXPECT_EQ(response->attachmentId(), attachmentId);
        return response->chunkError().value();
    }

    qint64 create(qint32 requestId, qint64 size)
    {
        // The request names no message, passing -1, and the attachment is still expected at
        // m_messageOf1, the uploader's message in the room. Without an answer the result is -1,
        // which the callers' ASSERT_GT(id, 0) catches.
        const auto *response = ask<csp::CreateAttachmentResponse>(*m_uploader,
            csp::CreateAttachmentRequest(requestId, Room, -1, QStringLiteral("report.bin"), size),
            NetworkMessageType::CreateAttachmentResponse);
        if (response == nullptr)
            return -1;
        EXPECT_FALSE(response->error().isError()) << response->error().errorText().toStdString();
        EXPECT_EQ(response->attachment().attachmentState(), AttachmentState::Initial);
        EXPECT_EQ(response->attachment().textMessageId(), m_messageOf1);
        return response->attachment().attachmentId();
    }

    void setChecksum(qint32 requestId, qint64 attachmentId, const QByteArray &content)
    {
        const auto *response = ask<csp::Response>(*m_uploader,
            csp::SetAttachmentFileChecksumRequest(
                requestId, attachmentId, QCryptographicHash::hash(content, QCryptographicHash::Sha1)),
            NetworkMessageType::SetAttachmentFileChecksumResponse);
        // This assertion leaves only the helper, not the calling test, which runs on with the
        // failure recorded.
        ASSERT_NE(response, nullptr);
        EXPECT_FALSE(response->error().isError()) << response->error().errorText().toStdString();
    }

    qint64 fileInfo(qint32 requestId, qint64 attachmentId)
    {
        const auto *response = ask<csp::AttachmentFileInfoResponse>(*m_uploader,
            csp::AttachmentFileInfoRequest(requestId, attachmentId),
            NetworkMessageType::AttachmentFileInfoResponse);
        // 0 is a real answer, an upload without bytes so far, so a missing answer has to be -1.
        return response == nullptr ? -1 : response->uploadedPartSize();
    }

    AttachmentState stateOf(qint64 attachmentId) const
    {
        // Asks the engine directly, without a request, so the result can be ahead of the events
        // that clients have received.
        return m_server->engine()
            ->attachmentEngine()
            ->attachmentByAttachmentId(attachmentId)
            .attachmentState();
    }

    // Polls for exactly this state. A state that the attachment merely passes through can be
    // missed between two polls, so wait for one in which it stays.
    bool waitForState(qint64 attachmentId, AttachmentState state)
    {
        // Checksums of whole files on a loaded machine: only a failing wait lasts the ceiling.
        return test_support::runEventLoopUntil([&] { return stateOf(attachmentId) == state; }, 300000);
    }

    // The states that the member saw the attachment pass through, in order.
    QList<int> statesSeenByMember(qint64 attachmentId) const
    {
        // Reads changed events alone, so the state carried by the created event is not in the
        // list. Sync the member before calling, or the latest states may be absent.
        QList<int> states;
        for (const auto *event :
            received<csp::AttachmentChangedEvent>(*m_member, NetworkMessageType::AttachmentChangedEvent)) {
            if (event->attachment().attachmentId() == attachmentId)
                states.append(event->attachment().attachmentState().value());
        }
        return states;
    }

    QByteArray fileBytes(qint64 attachmentId) const
    {
        // Reads the stored file itself, past the protocol. A file that cannot be opened gives the
        // same empty array as an empty file, so compare the result with content that is not empty.
        QFile file(AttachmentFileStorage::instance(m_server->server())->attachmentFilePath(attachmentId));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first and therefore destroyed last, after everything that works in the folder.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    std::unique_ptr<processor_test::FrameTestClient> m_uploader;
    std::unique_ptr<processor_test::FrameTestClient> m_member;
    qint64 m_messageOf1 = -1;
    qint64 m_messageOf2 = -1;
};

TEST_F(AttachmentUploadRoundTripTest, WholeUploadIsVerifiedAndAnOtherMemberFollowsIt)
{
    const QByteArray content = "first|second|third";
    const qint64 id = create(1, content.size());
    ASSERT_GT(id, 0);
    // The member sees the attachment and the change of its message.
    m_member->sync();
    const auto created
        = received<csp::AttachmentCreatedEvent>(*m_member, NetworkMessageType::AttachmentCreatedEvent);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first()->attachment().attachmentId(), id);
    const auto changedMessages
        = received<csp::TextMessageChangedEvent>(*m_member, NetworkMessageType::TextMessageChangedEvent);
    ASSERT_EQ(changedMessages.size(), 1);
    EXPECT_EQ(changedMessages.first()->textMessage().textMessageId(), m_messageOf1);

    // The checksum takes the attachment from Initial, which create() has checked, to upload in
    // progress before any chunk is sent.
    setChecksum(2, id, content);
    EXPECT_EQ(stateOf(id), AttachmentState::UploadFromClientToServerInProgress);
    EXPECT_EQ(fileInfo(3, id), 0);
    // The 18 bytes go out as 6, 7 and 5: "first|" at 0, "second|" at 6 and "third" at 13. After
    // two chunks the server must therefore report 13 bytes.
    EXPECT_EQ(append(*m_uploader, 4, id, 0, content.mid(0, 6)), 0);
    EXPECT_EQ(append(*m_uploader, 5, id, 6, content.mid(6, 7)), 0);
    EXPECT_EQ(fileInfo(6, id), 13);
    EXPECT_EQ(append(*m_uploader, 7, id, 13, content.mid(13)), 0);

    ASSERT_TRUE(waitForState(id, AttachmentState::ReadyForDownloadFromServerToClient));
    m_member->sync();
    const QList<int> states = statesSeenByMember(id);
    // Just the last three states are compared, so earlier change events, whatever their number, do
    // not matter.
    EXPECT_EQ(states.mid(states.size() - 3),
        (QList<int> {AttachmentState::UploadFromClientToServerInProgress,
            AttachmentState::ChecksumVerificationOnServerSideInProgress,
            AttachmentState::ReadyForDownloadFromServerToClient}));
    const auto progress = received<csp::AttachmentUploadProgressEvent>(
        *m_member, NetworkMessageType::AttachmentUploadProgressEvent);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first()->attachmentId(), id);
    // The first event reports the first chunk's 6 bytes and the last one all 18. How many come
    // between is left open.
    EXPECT_EQ(progress.first()->numberOfBytesDone(), 6);
    EXPECT_EQ(progress.last()->numberOfBytesDone(), content.size());

    // Asks for 1000 bytes from offset 6, where 12 are left: the answer is cut at the end of the
    // file and is no error.
    const auto *download = ask<csp::AttachmentChunkResponse>(
        *m_member, csp::AttachmentChunkRequest(8, id, 6, 1000), NetworkMessageType::AttachmentChunkResponse);
    ASSERT_NE(download, nullptr);
    EXPECT_FALSE(download->error().isError());
    EXPECT_EQ(download->data(), content.mid(6));

    // Final: later chunks are refused and the file stays.
    EXPECT_EQ(append(*m_uploader, 9, id, 0, "x"), int(AppendAttachmentChunkError::WrongAttachmentStateError));
    EXPECT_EQ(fileBytes(id), content);
}

TEST_F(AttachmentUploadRoundTripTest, OneChangedByteEndsInMismatch)
{
    const QByteArray content = "0123456789";
    const qint64 id = create(1, content.size());
    ASSERT_GT(id, 0);
    setChecksum(2, id, content);
    QByteArray changed = content;
    changed[4] = 'x';
    // The size is right and only index 4 differs, '4' turned into 'x', so the chunk itself is
    // accepted. The difference shows once the whole file is hashed.
    EXPECT_EQ(append(*m_uploader, 3, id, 0, changed), 0);
    ASSERT_TRUE(waitForState(id, AttachmentState::ChecksumVerificationOnServerSideMismatch));
}

TEST_F(AttachmentUploadRoundTripTest, RefusedChunkFailsTheUploadUntilTheClientResumesIt)
{
    const QByteArray content = "abcdefghij";
    const qint64 id = create(1, content.size());
    ASSERT_GT(id, 0);
    setChecksum(2, id, content);
    EXPECT_EQ(append(*m_uploader, 3, id, 0, content.left(4)), 0);
    // Beyond the file's size: refused, and the upload has failed.
    EXPECT_EQ(append(*m_uploader, 4, id, 8, content.mid(8)),
        int(AppendAttachmentChunkError::WrongChunkOffsetError));
    EXPECT_EQ(stateOf(id), AttachmentState::UploadFromClientToServerFailed);
    // This offset would be the right one, so the refusal comes from the failed state alone.
    EXPECT_EQ(append(*m_uploader, 5, id, 4, content.mid(4)),
        int(AppendAttachmentChunkError::WrongAttachmentStateError));
    // Neither refused chunk has written anything: the file still holds "abcd".
    EXPECT_EQ(fileBytes(id), content.left(4));

    const auto *resumed = ask<csp::Response>(*m_uploader,
        csp::UpdateAttachmentStateRequest(6, id, AttachmentState::UploadFromClientToServerInProgress),
        NetworkMessageType::UpdateAttachmentStateResponse);
    ASSERT_NE(resumed, nullptr);
    EXPECT_FALSE(resumed->error().isError());
    // A resuming client takes its offset from the server: 4 bytes are kept, the other 6 follow.
    // The checksum is not sent again; the one from request 2 still serves the verification.
    const qint64 offset = fileInfo(7, id);
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(append(*m_uploader, 8, id, offset, content.mid(offset)), 0);
    ASSERT_TRUE(waitForState(id, AttachmentState::ReadyForDownloadFromServerToClient));
    EXPECT_EQ(fileBytes(id), content);
}

TEST_F(AttachmentUploadRoundTripTest, EqualRequestIdsFromTwoConnectionsAreAnsweredEachToItsOwnClient)
{
    // Each user uploads into an attachment of their own message, with the same request ids,
    // the chunks sent without waiting for answers.
    const QByteArray content(64 * 1024, 'c');
    // create() is tied to the uploader and its message, so this variant takes both as parameters.
    // Ids 1 and 2 are used on both connections on purpose.
    const auto createFor = [this, &content](processor_test::FrameTestClient &client, qint64 messageId) {
        const auto *response = ask<csp::CreateAttachmentResponse>(client,
            csp::CreateAttachmentRequest(1, Room, messageId, QStringLiteral("f"), content.size()),
            NetworkMessageType::CreateAttachmentResponse);
        const qint64 id = response == nullptr ? -1 : response->attachment().attachmentId();
        const auto *checksum = ask<csp::Response>(client,
            csp::SetAttachmentFileChecksumRequest(
                2, id, QCryptographicHash::hash(content, QCryptographicHash::Sha1)),
            NetworkMessageType::SetAttachmentFileChecksumResponse);
        EXPECT_TRUE(checksum != nullptr && !checksum->error().isError());
        return id;
    };
    const qint64 first = createFor(*m_uploader, m_messageOf1);
    const qint64 second = createFor(*m_member, m_messageOf2);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    constexpr int Chunks = 8;
    // 65536 / 8 gives chunks of 8192 bytes, the last at offset 57344. The count must divide the
    // size evenly, or the tail would never be sent and the upload would not finish.
    const qint64 chunkSize = content.size() / Chunks;
    for (int i = 0; i < Chunks; ++i) {
        // All 16 requests carry id 7, so the connection is what separates the two clients'
        // answers. ask() would not do here, as it expects a single response per id. Each
        // connection delivers its chunks in sending order, which keeps the offsets contiguous.
        m_uploader->send(csp::AppendAttachmentChunkRequest(
            7, first, i * chunkSize, content.mid(i * chunkSize, chunkSize)));
        m_member->send(csp::AppendAttachmentChunkRequest(
            7, second, i * chunkSize, content.mid(i * chunkSize, chunkSize)));
    }
    for (const auto &[client, id] :
        {std::pair {m_uploader.get(), first}, std::pair {m_member.get(), second}}) {
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [client = client] {
                return received<csp::AppendAttachmentChunkResponse>(
                           *client, NetworkMessageType::AppendAttachmentChunkResponse)
                           .size()
                    >= Chunks;
            },
            10000));
        ASSERT_TRUE(waitForState(id, AttachmentState::ReadyForDownloadFromServerToClient));
        // The wait ended at 8 answers or more; syncing first lets a surplus one arrive, so that
        // the exact count below can catch it.
        client->sync();
        const auto answers = received<csp::AppendAttachmentChunkResponse>(
            *client, NetworkMessageType::AppendAttachmentChunkResponse);
        EXPECT_EQ(answers.size(), Chunks);
        for (const auto *answer : answers) {
            EXPECT_EQ(answer->requestId(), 7);
            // With equal request ids, the attachment id is what reveals an answer that went to the
            // wrong client.
            EXPECT_EQ(answer->attachmentId(), id);
            EXPECT_EQ(answer->chunkError(), AppendAttachmentChunkError::NoError);
        }
        EXPECT_EQ(fileBytes(id), content);
    }
}

} // namespace
