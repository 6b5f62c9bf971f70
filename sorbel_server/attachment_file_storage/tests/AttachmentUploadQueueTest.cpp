/*
 * Drives chunked uploads through the store and checks the order, the bytes and the errors of the
 * answers. A lowered file size limit stops a write part way, so that its rest and the chunks
 * behind it wait for later passes of the event loop. The limit ends with its scope, but nothing
 * moves on until the loop runs; the tests therefore look at the state before the loop and again
 * after it. The same set-up serves to check deletion while chunks wait, the bound on waiting bytes
 * and the serials that tell calls apart.
 */
#include "AttachmentFileStorageFixture.h"
#include "test_support/ScopedFileSizeLimit.h"

#include "AttachmentEngine.h"
#include "AttachmentUpdatedEngineEvent.h"
#include "Engine.h"
#include "test_support/EventLoopWaiter.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>

TEST_F(AttachmentFileStorageFixture, ChunksWaitBehindAPartialWriteAndFollowInArrivalOrder)
{
    const QByteArray content
        = QByteArray(1000, 'a') + QByteArray(1000, 'b') + QByteArray(500, 'c') + QByteArray(500, 'd');
    // The declared size of 3000 bytes makes chunk 4 the completing one, and the digest must match
    // the content for the verification to end in the ready state awaited below.
    addAttachment(1, content.size(), QCryptographicHash::hash(content, QCryptographicHash::Sha1));
    addAttachment(2, 1000);
    recordResponses();
    appendChunk(1, 1, 0, content.mid(0, 1000));
    {
        // The file takes 500 bytes of this chunk now, the rest on a later pass of the loop.
        test_support::ScopedFileSizeLimit limit(1500);
        ASSERT_TRUE(limit.isActive());
        appendChunk(2, 1, 1000, content.mid(1000, 1000));
    }
    appendChunk(3, 1, 2000, content.mid(2000, 500));
    appendChunk(4, 1, 2500, content.mid(2500, 500));
    // Queued behind the completing chunk: the file is under verification when its turn comes.
    appendChunk(5, 1, 0, "x");
    // Chunks of another attachment do not wait.
    appendChunk(6, 2, 0, "other");

    // The file holds the 1000 bytes of chunk 1 and the first 500 of chunk 2. The limit is lifted
    // by now, but the loop has not run, so chunks 2 to 5 are still unanswered.
    EXPECT_EQ(fileBytes(1), content.left(1500));
    EXPECT_EQ(fileBytes(2), "other");
    ASSERT_EQ(m_responses.size(), 2);
    EXPECT_EQ(m_responses[0].requestId(), 1);
    EXPECT_EQ(m_responses[1].requestId(), 6);

    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_responses.size() == 6; }));
    QList<qint32> requestIds;
    for (const auto &response : m_responses)
        requestIds.append(response.requestId());
    EXPECT_EQ(requestIds, (QList<qint32> {1, 6, 2, 3, 4, 5}));
    EXPECT_EQ(responseErrors(),
        (QList<int> {0, 0, 0, 0, 0, int(AppendAttachmentChunkError::WrongAttachmentStateError)}));
    EXPECT_EQ(fileBytes(1), content);
    // The last answer does not wait for the verification, so the final state needs its own wait.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return stateOf(1) == AttachmentState::ReadyForDownloadFromServerToClient; }));
}

TEST_F(AttachmentFileStorageFixture, FailedWriteLeavesTheFileForTheNextChunk)
{
    addAttachment(1, 2000);
    recordResponses();
    appendChunk(1, 1, 0, QByteArray(1000, 'a'));
    {
        // The file takes no byte of this chunk.
        test_support::ScopedFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.isActive());
        // The file already holds 1000 bytes, so nothing of this chunk fits. Unlike a partial
        // write, this one is not kept for later: its error is there without a pass of the loop.
        appendChunk(2, 1, 1000, QByteArray(500, 'b'));
    }
    EXPECT_EQ(fileBytes(1), QByteArray(1000, 'a'));
    // Offset 1000 is valid again because the failed chunk added nothing to the file.
    appendChunk(3, 1, 1000, QByteArray(500, 'b'));
    EXPECT_EQ(responseErrors(), (QList<int> {0, int(AppendAttachmentChunkError::FileWriteError), 0}));
    EXPECT_EQ(fileBytes(1), QByteArray(1000, 'a') + QByteArray(500, 'b'));
}

TEST_F(AttachmentFileStorageFixture, WaitingChunksOfADeletedAttachmentAreAnsweredNotFound)
{
    addAttachment(1, 1000);
    recordResponses();
    {
        // Of "ab" one byte is written and one waits, so chunk 1 is still unanswered when the
        // attachment is deleted.
        test_support::ScopedFileSizeLimit limit(1);
        ASSERT_TRUE(limit.isActive());
        appendChunk(1, 1, 0, "ab");
    }
    appendChunk(2, 1, 2, "cd");
    // The loop has not run since the chunks came, so the deletion meets one chunk written in part
    // and one not begun; both must still get an answer.
    m_engine->attachmentEngine()->deleteAttachmentByAttachmentId(1);

    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_responses.size() == 2; }));
    const int notFound = int(AppendAttachmentChunkError::AttachmentNotFoundByAttachmentIdError);
    EXPECT_EQ(responseErrors(), (QList<int> {notFound, notFound}));
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "The attachment was deleted during the upload process"));
    EXPECT_FALSE(QFileInfo::exists(store()->attachmentFilePath(1)));
}

TEST_F(AttachmentFileStorageFixture, WaitingChunkBytesAreBounded)
{
    // This is 128 * 1024 * 1024 bytes. The declared size is 3 more, so that the four chunks below
    // have consecutive offsets within the attachment: 0, 2, bound + 1 and bound + 2.
    constexpr qint64 bound = 134217728;
    addAttachment(1, bound + 3);
    recordResponses();
    {
        test_support::ScopedFileSizeLimit limit(1);
        ASSERT_TRUE(limit.isActive());
        appendChunk(1, 1, 0, "ab");
    }
    // One byte of the first chunk waits; with this one exactly the bound waits.
    appendChunk(2, 1, 2, QByteArray(int(bound - 1), 'x'));
    appendChunk(3, 1, bound + 1, "y");
    EXPECT_TRUE(m_responses.isEmpty());
    // One byte above the bound: only the newcomer is refused, at once.
    appendChunk(4, 1, bound + 2, "z");
    ASSERT_EQ(m_responses.size(), 1);
    EXPECT_EQ(m_responses[0].requestId(), 4);
    EXPECT_EQ(m_responses[0].chunkError(), AppendAttachmentChunkError::UnknownError);
    EXPECT_TRUE(m_log.contains(QtCriticalMsg,
        "Max summaryChunkDataSize exceeded; "
        "AppendAttachmentChunkRoutineQueue[m_hash={1:3}, summaryChunkDataSize()=134217729]"));

    // The waiting chunks keep their places and are written.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_responses.size() == 4; }, 60000));
    EXPECT_EQ(responseErrors(), (QList<int> {int(AppendAttachmentChunkError::UnknownError), 0, 0, 0}));
    // Chunks 1 to 3 carry 2 + (bound - 1) + 1 = bound + 2 bytes. The refused chunk would have been
    // the last byte, so the upload stays incomplete.
    EXPECT_EQ(QFileInfo(store()->attachmentFilePath(1)).size(), bound + 2);
}

TEST_F(AttachmentFileStorageFixture, CompletingChunkReportsProgressAndStateBeforeItsAnswer)
{
    addAttachment(1, 6, QCryptographicHash::hash("abcdef", QCryptographicHash::Sha1));
    // States and answers go into the same list as the progress entries, so that one comparison
    // covers their order.
    QObject::connect(m_engine.get(), &Engine::engineEvent, m_owner.get(), [this](const EngineEvent &event) {
        if (event.type() == EngineEventType::AttachmentUpdatedEngineEvent) {
            const auto &updated = static_cast<const AttachmentUpdatedEngineEvent &>(event);
            m_owner->m_trace.append(
                QStringLiteral("state %1").arg(updated.attachment().attachmentState().value()));
        }
    });
    QObject::connect(store(), &AttachmentFileStorage::appendAttachmentChunkDone, m_owner.get(),
        [this](const client_server_protocol::AppendAttachmentChunkResponse &response) {
            m_owner->m_trace.append(QStringLiteral("answer %1").arg(response.chunkError().value()));
        });
    appendChunk(1, 1, 0, "abc");
    appendChunk(2, 1, 3, "def");
    // Progress counts all bytes received so far, 3 and then 6. Only the completing chunk changes
    // the state, and all of this happens within the two calls, before the loop runs.
    EXPECT_EQ(
        m_owner->m_trace, (QStringList {"progress 3", "answer 0", "progress 6", "state 12", "answer 0"}));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return stateOf(1) == AttachmentState::ReadyForDownloadFromServerToClient; }));
    EXPECT_EQ(m_owner->m_trace.last(), "state 15");
}

TEST_F(AttachmentFileStorageFixture, EachAppendIsAnsweredOnceWithTheSerialOfItsOwnCall)
{
    addAttachment(1, 3000);
    addAttachment(2, 1000);
    struct Answer
    {
        quint64 serial;
        qint64 attachmentId;
        int error;
    };
    QList<Answer> answers;
    quint64 first = 0;
    quint64 firstWhenAnswered = 0;
    QObject::connect(store(), &AttachmentFileStorage::appendAttachmentChunkDone, m_owner.get(),
        [&](const client_server_protocol::AppendAttachmentChunkResponse &response, quint64 serial) {
            EXPECT_EQ(response.requestId(), 7);
            // Keeps the value that the caller's variable had when the first answer arrived; it
            // would still be 0 if the serial were stored only after the answer was sent.
            if (answers.isEmpty())
                firstWhenAnswered = first;
            answers.append({serial, response.attachmentId(), response.chunkError().value()});
        });
    // Every append carries the same request id, as two clients may choose.
    using Request = client_server_protocol::AppendAttachmentChunkRequest;
    store()->appendAttachmentChunk(Request(7, 1, 0, QByteArray(1000, 'a')), &first);
    quint64 second = 0;
    {
        // Written in part now, the rest on a later pass of the loop.
        test_support::ScopedFileSizeLimit limit(1500);
        ASSERT_TRUE(limit.isActive());
        store()->appendAttachmentChunk(Request(7, 1, 1000, QByteArray(1000, 'b')), &second);
    }
    quint64 third = 0;
    store()->appendAttachmentChunk(Request(7, 1, 2000, QByteArray(1000, 'c')), &third);
    quint64 fourth = 0;
    // Attachment 2 is still empty, so a chunk at offset 5 does not fit. It is refused at once and
    // overtakes the second and third calls, which wait for attachment 1.
    store()->appendAttachmentChunk(Request(7, 2, 5, "x"), &fourth);

    // The first answer came within its call, and its serial was known by then.
    ASSERT_EQ(answers.size(), 2);
    EXPECT_NE(first, 0U);
    EXPECT_EQ(firstWhenAnswered, first);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return answers.size() == 4; }));
    // The set drops duplicates, so equal sizes mean that the four serials differ.
    EXPECT_EQ(QList<quint64>({first, second, third, fourth}).size(),
        QSet<quint64>({first, second, third, fourth}).size());
    // Each row is serial, attachment id and error, in the order of the answers rather than of the
    // calls.
    const QList<QList<qint64>> expected
        = {{qint64(first), 1, 0}, {qint64(fourth), 2, 3}, {qint64(second), 1, 0}, {qint64(third), 1, 0}};
    QList<QList<qint64>> seen;
    for (const Answer &answer : answers)
        seen.append({qint64(answer.serial), answer.attachmentId, answer.error});
    EXPECT_EQ(seen, expected);
}
