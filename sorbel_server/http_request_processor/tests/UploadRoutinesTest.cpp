/*
 * Runs the routine that turns an uploaded part into an attachment inside the test process, and
 * breaks it at chosen moments: during the hash, during the copy, and with a source that does not
 * exist. Signals of the routine are gathered in the fixture as errors and a count of finishes, and
 * the tests demand one report in total. Waits go on as long as a progress figure made from copied
 * bytes, state, hash and reports keeps moving, so slow machines do not fail them. A last test runs
 * the file copier on its own.
 */
#include "support/FakeHttpRequest.h"
#include "support/FileRoutesTestWorld.h"

#include "AttachmentEngine.h"
#include "AttachmentUpdatedEngineEvent.h"
#include "Engine.h"
#include "EngineEvent.h"
#include "EngineEventType.h"
#include "HttpMultipartPartDevice.h"
#include "TextMessageEngine.h"
#include "file_hash_calculator/FileHashCalculator.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/upload/AttachmentFileCopier.h"
#include "impl/upload/CreateAttachmentRoutine.h"
#include "session/UserSession.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

using namespace file_routes_test;
using namespace http_request_processor_impl;

namespace {

// A part of an upload over a file the test wrote.
class UploadRoutineTestPartDevice : public HttpMultipartPartDevice
{
public:
    // Hands the path of the test's file to the base class and keeps the headers, which stand in
    // for those a multipart reader would have parsed.
    UploadRoutineTestPartDevice(const QString &fileName, const HttpHeaders &headers)
        : HttpMultipartPartDevice(fileName, nullptr)
        , m_headers(headers)
    { }

    HttpHeaders headers() const override { return m_headers; }
    // Empty, because startRoutine() passes the file name through UploadedFile instead.
    HttpHeaders contentDispositionParameters() const override { return {}; }

private:
    HttpHeaders m_headers;
};

constexpr qint64 uploadRoutineGibibyte = qint64(1) << 30;

// The bytes of the files under a folder (hidden ones too): a copy grows them as it goes.
qint64 uploadRoutineBytesIn(const QString &folder)
{
    // A folder that does not exist yet yields no entries and so 0, which lets callers poll before
    // the copy has begun.
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return bytes;
}

// User 1 uploads into a message of room 10, which user 2 shares; the routine runs in process
// on a request context of the real web front end, so large parts need no transfer.
class UploadRoutinesTest : public ::testing::Test
{
protected:
    // The context is built on the HTTP server of the running processor, so the server and the
    // message must exist first. It is then given a session of user 1, as an authenticated request
    // would have.
    void SetUp() override
    {
        for (qint64 userId = 1; userId <= 2; ++userId)
            m_world.server().createUser(userId);
        m_world.createRoom(10, {1, 2});
        m_messageId = m_world.createTextMessage(1, 10, QStringLiteral("big"));
        auto *processor = static_cast<HttpRequestProcessorImpl *>(m_world.server().httpRequestProcessor());
        m_context = new SorbelHttpRequestContext(
            processor->httpServer(), new http_test::FakeHttpRequest(HttpRequest::Post, "/upload"));
        m_context->setAuthenticatedUser(1, m_world.server().createSession(1)->userSessionId());
    }

    // Runs before the members are destroyed, so the context goes while the server it was built on
    // still exists. The signal connections that use it as receiver end with it, and their lambdas
    // can no longer touch the fixture.
    void TearDown() override { delete m_context; }

    // A sparse file of that size: fast to write, read as zero bytes.
    QString sparseFile(const QString &name, qint64 size) const
    {
        const QString path = m_folder.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    }

    // Returns a plain pointer to a routine that deletes itself, so callers keep it in a QPointer,
    // which turns null when that happens. Both signals are connected before start(), so that a
    // report made during the call is counted too.
    CreateAttachmentRoutine *startRoutine(const QString &path, const QByteArray &declaredSha1 = QByteArray())
    {
        HttpHeaders headers;
        // The header carries the digest as hex and UploadedFile holds the raw bytes; both come
        // from the same value and must agree. An empty digest leaves the header out.
        if (!declaredSha1.isEmpty())
            headers.setHeader("Content-SHA1", QString::fromLatin1(declaredSha1.toHex()));
        UploadedFile file;
        file.m_fileName = QStringLiteral("big.bin");
        file.m_declaredSha1 = declaredSha1;
        file.m_device
            = QSharedPointer<HttpMultipartPartDevice>(new UploadRoutineTestPartDevice(path, headers));
        auto *routine = new CreateAttachmentRoutine(nullptr, m_context, 10, m_messageId, file);
        QObject::connect(routine, &CreateEntityRoutine::errorOccured, m_context,
            [this](const JsonResponse &error) { m_errors.append(error); });
        QObject::connect(routine, &CreateEntityRoutine::finished, m_context, [this] { ++m_finishedCount; });
        routine->start();
        return routine;
    }

    // Errors and finishes together: a routine that reports once gives 1, whichever way it ends.
    int reportCount() const { return int(m_errors.size()) + m_finishedCount; }

    // Counts the progress of the routine's hash, once it runs.
    void watchTheHash(CreateAttachmentRoutine *routine)
    {
        // The hash is found as a child object of the routine, so this must be called after hashing
        // has begun. With no such child, or a routine already gone, nothing is connected and
        // m_hashedBytes stays 0.
        auto *hash = routine ? routine->findChild<FileHashCalculator *>() : nullptr;
        if (hash) {
            QObject::connect(hash, &FileHashCalculator::progress, m_context,
                [this](qint64 bytesProcessed, qint64) { m_hashedBytes = bytesProcessed; });
        }
    }

    // What the routine has done: the bytes in the attachment's folder of the store (its copy as it
    // is written), the attachment's state, the hash's progress and the reports.
    qint64 routineProgress() const
    {
        // The sum has no unit; it serves to make a change in one of its parts visible as movement.
        // With 1 MiB copied in state 8, no hash and no report it is 1048576 + 8 = 1048584.
        const Attachment attachment = theAttachment();
        const qint64 copied = attachment.isNull()
            ? 0
            : uploadRoutineBytesIn(
                QFileInfo(m_world.attachmentFilePath(attachment.attachmentId())).absolutePath());
        return copied + qint64(attachment.attachmentState().value()) + m_hashedBytes + reportCount();
    }

    // Waits until the routine is gone, for as long as it moves.
    testing::AssertionResult waitGone(const QPointer<CreateAttachmentRoutine> &routine)
    {
        // Returns an AssertionResult so that ASSERT_TRUE in the calling test prints how many
        // reports had arrived.
        if (test_support::runEventLoopWhileProgressing(
                [&routine] { return routine.isNull(); }, [this] { return routineProgress(); })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
            << "nothing moved for 30 s while the routine was awaited to go; " << reportCount() << " reports";
    }

    Attachment theAttachment() const
    {
        // Gives a null Attachment before the routine has created one and again after a deletion,
        // so a test that deletes must take the id beforehand.
        const AttachmentSet attachments = m_world.attachmentsOfTextMessage(m_messageId);
        return attachments.isEmpty() ? Attachment() : attachments.at(0);
    }

    // Declared before m_world, which is built on its path and destroyed before it.
    test_support::TemporaryFolder m_folder;
    FileRoutesTestWorld m_world {m_folder.path()};
    qint64 m_messageId = 0;
    SorbelHttpRequestContext *m_context = nullptr;
    QList<JsonResponse> m_errors;
    int m_finishedCount = 0;
    // Stays -1 until the queued deletion has run, which lets a test prove that it happened.
    qint64 m_deletedId = -1;
    qint64 m_hashedBytes = 0;
};

} // namespace

// Uses a part of 1 GiB so that the hash is still running when the deletion comes.
TEST_F(UploadRoutinesTest, AnAttachmentDeletedWhileItsHashRunsIsReportedOnce)
{
    const QPointer<CreateAttachmentRoutine> routine
        = startRoutine(sparseFile(QStringLiteral("part.bin"), uploadRoutineGibibyte));
    // Also ends on a report, so a routine that fails early is noticed at once and not waited for.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [this] {
            return theAttachment().attachmentState()
                == AttachmentState::ChecksumVerificationOnServerSideInProgress
                || reportCount() > 0;
        },
        [this] { return routineProgress(); }))
        << "nothing moved for 30 s while the part was copied; state "
        << int(theAttachment().attachmentState().value());
    watchTheHash(routine);
    // Must be read before the deletion, after which theAttachment() finds nothing.
    const qint64 attachmentId = theAttachment().attachmentId();
    m_world.engine()->attachmentEngine()->deleteAttachmentByAttachmentId(attachmentId);
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [this] { return reportCount() > 0; }, [this] { return routineProgress(); }))
        << "nothing moved for 30 s while the deletion was awaited to be reported; the hash is at "
        << m_hashedBytes << " bytes";
    // Whatever else of the hash arrives (progress, its result) until the routine is gone (its
    // hash with it) reports nothing more.
    ASSERT_TRUE(waitGone(routine));
    // Checked after the routine has gone, when a second report can no longer follow.
    EXPECT_EQ(reportCount(), 1);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors[0].httpStatusCode().value(), 500);
    EXPECT_EQ(m_errors[0].errorText(), QStringLiteral("Attachment not found by attachment ID"));
}

TEST_F(UploadRoutinesTest, AnAttachmentDeletedWhileItsPartIsCopiedLeavesNoFile)
{
    // Deleted as soon as the copy starts: the deletion is queued before the copy's result.
    QObject::connect(m_world.engine(), &Engine::engineEvent, m_context, [this](const EngineEvent &event) {
        // The engine event may concern other changes, so both its type and the new state are
        // checked before the deletion is queued.
        if (event.type() != EngineEventType::AttachmentUpdatedEngineEvent)
            return;
        const Attachment &attachment = static_cast<const AttachmentUpdatedEngineEvent &>(event).attachment();
        if (attachment.attachmentState() != AttachmentState::UploadFromClientToServerInProgress)
            return;
        // The deletion runs from the event loop and not in the middle of the engine's own
        // notification. The id is captured by value, because the event it comes from is gone by
        // then.
        QMetaObject::invokeMethod(
            m_context,
            [this, id = attachment.attachmentId()] {
                m_world.engine()->attachmentEngine()->deleteAttachmentByAttachmentId(id);
                m_deletedId = id;
            },
            Qt::QueuedConnection);
    });
    // Started after the handler above is connected, since the state it waits for may be announced
    // early in the routine's run.
    const QPointer<CreateAttachmentRoutine> routine
        = startRoutine(m_folder.writeFile(QStringLiteral("part.bin"), QByteArray(5 * 1024 * 1024, 'p')));
    ASSERT_TRUE(waitGone(routine));
    // Without a deletion the checks below would prove nothing about it.
    ASSERT_NE(m_deletedId, -1);
    EXPECT_EQ(m_finishedCount, 0);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors[0].errorText(), QStringLiteral("Attachment not found by attachment ID"));
    // The copy may complete after the attachment is gone, so its file must not stay behind without
    // a record.
    EXPECT_FALSE(QFile::exists(m_world.attachmentFilePath(m_deletedId)));
}

// The part's file does not exist, so reading fails after the attachment has been created. The
// attachment is kept and marked as failed, unlike in the deletion tests, and the client gets a
// single error.
TEST_F(UploadRoutinesTest, AFailedCopyLeavesState9AndNoFile)
{
    const QPointer<CreateAttachmentRoutine> routine
        = startRoutine(m_folder.path() + QStringLiteral("/no-such-part"));
    ASSERT_TRUE(waitGone(routine));
    EXPECT_EQ(reportCount(), 1);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors[0].httpStatusCode().value(), 500);
    EXPECT_EQ(m_errors[0].errorText(), QStringLiteral("Attachment data read error"));
    const Attachment attachment = theAttachment();
    EXPECT_EQ(attachment.attachmentState(), AttachmentState::UploadFromClientToServerFailed);
    EXPECT_FALSE(QFile::exists(m_world.attachmentFilePath(attachment.attachmentId())));
}

// Copies three sources to the same target in turn: a good one, one that finds the target taken,
// and one that is missing. The target's folders are not created by the test, so the copier has to
// make them.
TEST(AttachmentFileCopierTest, CopiesWholeFilesAndNeverReplacesOne)
{
    test_support::TemporaryFolder folder;
    // The 7 bytes beyond 3 MiB give a last block that is not full, so a copy that handles whole
    // blocks alone would come out short.
    const QString source = folder.writeFile(QStringLiteral("source"), QByteArray(3 * 1024 * 1024 + 7, 'a'));
    const QString target = folder.path() + QStringLiteral("/store/ab/cd/target");
    struct Outcome
    {
        bool isDone = false;
        bool isOk = false;
    };
    // The copier lives on the stack and reports through the event loop, so the lambda must wait
    // for its signal before it returns. Growth of the whole folder counts as progress, which
    // includes a temporary file beside the target.
    const auto copy = [&](const QString &from) {
        Outcome outcome;
        AttachmentFileCopier copier(from, target, nullptr);
        QObject::connect(&copier, &AttachmentFileCopier::finished, [&outcome](bool isOk, const QString &) {
            outcome.isDone = true;
            outcome.isOk = isOk;
        });
        copier.start();
        EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
            [&outcome] { return outcome.isDone; }, [&] { return uploadRoutineBytesIn(folder.path()); }))
            << "nothing moved for 30 s while " << from.toStdString() << " was copied";
        return outcome;
    };
    EXPECT_TRUE(copy(source).isOk);
    QFile copied(target);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copied.readAll() == QByteArray(3 * 1024 * 1024 + 7, 'a'));
    copied.close();

    const QString other = folder.writeFile(QStringLiteral("other"), "other");
    // The target already exists, so the copy must fail and leave it alone: its size stays 3145735
    // bytes and does not become the 5 bytes of "other".
    EXPECT_FALSE(copy(other).isOk);
    EXPECT_EQ(QFileInfo(target).size(), 3 * 1024 * 1024 + 7);
    EXPECT_FALSE(copy(folder.path() + QStringLiteral("/missing")).isOk);
    // No temporary file is left beside the target.
    EXPECT_EQ(QDir(folder.path() + QStringLiteral("/store/ab/cd")).entryList(QDir::Files | QDir::Hidden),
        QStringList {"target"});
}
