#pragma once

#include "Attachment.h"
#include "AttachmentFileStorage.h"
#include "AttachmentFileStorageOwner.h"
#include "EngineImpl.h"
#include "Storage.h"
#include "attachment/upload/AppendAttachmentChunkResponse.h"

#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class StorageImpl;

// The server object as the store sees it: the attachments folder, the engine, and a record of
// the progress events sent to rooms.
class RecordingStorageOwner : public QObject, public AttachmentFileStorageOwner
{
public:
    QString attachmentsFolder() const override { return m_folder; }
    Engine *engine() const override { return m_engine; }
    void sendToRoomMembers(qint64 roomId, const client_server_protocol::NetworkMessage &message) override;
    AttachmentFileStorageTimings attachmentFileStorageTimings() const override { return m_timings; }

    QString m_folder;
    Engine *m_engine = nullptr;
    AttachmentFileStorageTimings m_timings;
    // (room id, attachment id, bytes done) per sent event.
    QList<QList<qint64>> m_sent;
    // "progress <bytes done>" per sent event; tests add their own entries to see the order.
    QStringList m_trace;
};

class AttachmentFileStorageFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    AttachmentFileStorage *store() { return AttachmentFileStorage::instance(m_owner.get()); }
    // A room 1 with user 1, text message 1, and the attachment in the given state.
    Attachment addAttachment(qint64 attachmentId, qint64 fileSize,
        const QByteArray &checksum = QByteArray(20, 'x'),
        AttachmentState state = AttachmentState::UploadFromClientToServerInProgress);
    // An uploading attachment of the given message.
    Attachment addAttachmentToMessage(
        qint64 attachmentId, qint64 textMessageId, qint64 roomId, qint64 fileSize);
    void addUser(qint64 userId);
    void addRoom(qint64 roomId);
    void addTextMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 createdUtcMillis);
    AttachmentState stateOf(qint64 attachmentId);
    QByteArray fileBytes(qint64 attachmentId);
    QString thumbnailPath(qint64 attachmentId);

    // From now on every chunk answer of the store goes to m_responses (creates the store).
    void recordResponses();
    void appendChunk(qint32 requestId, qint64 attachmentId, qint64 chunkOffset, const QByteArray &chunkData);
    // The error codes of m_responses, in order.
    QList<int> responseErrors() const;
    // Whether a response with the request id has been recorded.
    bool isAnswered(qint32 requestId) const;

    test_support::TemporaryFolder m_temp;
    // The database lies in memory-backed storage where there is one: creating its tables syncs often.
    std::unique_ptr<QTemporaryDir> m_databaseFolder;
    test_support::LogCapture m_log;
    std::unique_ptr<RecordingStorageOwner> m_owner;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    Storage *m_storage = nullptr;
    StorageImpl *m_storageImpl = nullptr; // under m_storage, for raw SQL on the same connection
    qint64 m_now = 0;
    QList<client_server_protocol::AppendAttachmentChunkResponse> m_responses;
};
