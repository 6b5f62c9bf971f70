/*
 * Covers the checksum verification that follows the last chunk of an upload. It is calculated on
 * the global thread pool, and its result reaches the test's thread through the event loop. By
 * holding the pool, or by waiting for it without running the loop, the tests remove the file, the
 * attachment or the owner at a known point between these steps.
 */
#include "AttachmentFileStorageFixture.h"
#include "GlobalThreadPoolHold.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "test_support/EventLoopWaiter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QThreadPool>

TEST_F(AttachmentFileStorageFixture, VerificationOfAVanishedFileFails)
{
    addAttachment(1, 3, QCryptographicHash::hash("abc", QCryptographicHash::Sha1));
    // With the pool held the calculation cannot start, so the file is gone before it is opened.
    GlobalThreadPoolHold hold;
    appendChunk(1, 1, 0, "abc");
    ASSERT_EQ(stateOf(1), AttachmentState::ChecksumVerificationOnServerSideInProgress);
    ASSERT_TRUE(QFile::remove(store()->attachmentFilePath(1)));
    hold.release();

    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return stateOf(1) == AttachmentState::ChecksumVerificationOnServerSideFailed; }));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "Cannot open file: " + store()->attachmentFilePath(1)));
}

// Whether the calculation has not run yet or its result is already queued to this thread, the
// deletion of the attachment is the last that is heard of it.
TEST_F(AttachmentFileStorageFixture, DeletionDuringVerificationStopsIt)
{
    enum class Moment { BeforeTheCalculationRuns, AfterItsResultIsQueued };
    for (const Moment moment : {Moment::BeforeTheCalculationRuns, Moment::AfterItsResultIsQueued}) {
        SCOPED_TRACE(int(moment));
        m_log.clear();
        const QByteArray content(4 * 1024 * 1024, 'v');
        // Each round takes its own id, as the first round deletes its attachment.
        const qint64 attachmentId = moment == Moment::BeforeTheCalculationRuns ? 1 : 2;
        addAttachment(
            attachmentId, content.size(), QCryptographicHash::hash(content, QCryptographicHash::Sha1));
        int updatesAfterDeletion = 0;
        bool deleted = false;
        const auto connection = QObject::connect(
            m_engine.get(), &Engine::engineEvent, m_owner.get(), [&](const EngineEvent &event) {
                updatesAfterDeletion
                    += deleted && event.type() == EngineEventType::AttachmentUpdatedEngineEvent;
            });
        {
            GlobalThreadPoolHold hold;
            appendChunk(1, attachmentId, 0, content);
            ASSERT_EQ(stateOf(attachmentId), AttachmentState::ChecksumVerificationOnServerSideInProgress);
            if (moment == Moment::AfterItsResultIsQueued) {
                hold.release();
                // This wait does not run the event loop of this thread, so the result stays queued
                // while the attachment is deleted.
                QThreadPool::globalInstance()->waitForDone();
            }
            // Set before the call, so that an update sent from within the deletion counts too.
            deleted = true;
            m_engine->attachmentEngine()->deleteAttachmentByAttachmentId(attachmentId);
        }
        QThreadPool::globalInstance()->waitForDone();
        // Gives anything still queued the time to arrive; without it the checks below would pass
        // unproven.
        test_support::runEventLoopFor(200);
        QObject::disconnect(connection);
        EXPECT_EQ(updatesAfterDeletion, 0);
        // Not even the line of a result that found its attachment gone.
        EXPECT_FALSE(m_log.contains(QtCriticalMsg, QString()));
    }
}

TEST_F(AttachmentFileStorageFixture, VerificationEndsQuietlyWhenItsOwnerIsGone)
{
    addAttachment(1, 3, QCryptographicHash::hash("abc", QCryptographicHash::Sha1));
    appendChunk(1, 1, 0, "abc");
    // The result is queued to this thread when the server object goes.
    QThreadPool::globalInstance()->waitForDone();
    m_owner.reset();
    test_support::runEventLoopFor(200);
    // The digest matches, so a delivered result would have moved the state on.
    EXPECT_EQ(stateOf(1), AttachmentState::ChecksumVerificationOnServerSideInProgress);
}
