#pragma once

#include "TransactionOutcome.h"

#include <QList>
#include <QObject>

class AttachmentDeletedEngineEvent;
class Engine;
class ChatHistoryClearedEngineEvent;
class EngineEvent;
class RoomDeletedEngineEvent;
class UserDeletedEngineEvent;

namespace attachment_file_storage_impl {

class AttachmentFileStorageImpl;

// Removes the files of attachments that the engine reports deleted, once the turn that deleted
// their rows has committed: a rolled-back turn brings the rows back, and their files with them.
class EngineEventHandler : public QObject
{
public:
    explicit EngineEventHandler(AttachmentFileStorageImpl *store);

    void handle(const UserDeletedEngineEvent &event);
    void handle(const RoomDeletedEngineEvent &event);
    void handle(const ChatHistoryClearedEngineEvent &event);
    void handle(const AttachmentDeletedEngineEvent &event);

private:
    enum class DeletionLog {
        Quiet,
        Logged,
    };
    struct PendingDeletion
    {
        qint64 attachmentId;
        DeletionLog log;
    };

    void onEngineEvent(const EngineEvent &event);
    void onTransactionOutcome(TransactionOutcome outcome);
    void scheduleDeletion(qint64 attachmentId, DeletionLog log);
    void deleteFiles(const PendingDeletion &deletion);

    AttachmentFileStorageImpl *m_store;
    Engine *m_engine = nullptr;
    // The deletions of the turn whose outcome is not yet known, in the order of their events.
    QList<PendingDeletion> m_pendingDeletions;
};

} // namespace attachment_file_storage_impl
