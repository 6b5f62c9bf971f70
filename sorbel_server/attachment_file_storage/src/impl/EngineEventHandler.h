#pragma once

#include <QObject>

class AttachmentDeletedEngineEvent;
class ChatHistoryClearedEngineEvent;
class EngineEvent;
class RoomDeletedEngineEvent;
class UserDeletedEngineEvent;

namespace attachment_file_storage_impl {

class AttachmentFileStorageImpl;

// Removes the files of attachments that the engine reports deleted.
class EngineEventHandler : public QObject
{
public:
    explicit EngineEventHandler(AttachmentFileStorageImpl *store);

    void handle(const UserDeletedEngineEvent &event);
    void handle(const RoomDeletedEngineEvent &event);
    void handle(const ChatHistoryClearedEngineEvent &event);
    void handle(const AttachmentDeletedEngineEvent &event);

private:
    void onEngineEvent(const EngineEvent &event);
    void deleteFiles(qint64 attachmentId);

    AttachmentFileStorageImpl *m_store;
};

} // namespace attachment_file_storage_impl
