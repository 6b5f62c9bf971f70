#pragma once

#include "AttachmentFileStorageOwner.h"
#include "FillerEngineFixture.h"
#include "InitialDataFiller.h"
#include "UserStatus.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <memory>

class Attachment;
class Room;
class TextMessage;

namespace initial_data_filler_impl {
class Populator;
class TestDataFillerContext;
} // namespace initial_data_filler_impl

// The server object as the filler sees it: the owner of the attachment file store, with its
// attachments folder in the temporary folder.
class FillerStoreOwner : public QObject, public AttachmentFileStorageOwner
{
public:
    QString attachmentsFolder() const override { return m_attachmentsFolder; }
    Engine *engine() const override { return m_engine; }
    void sendToRoomMembers(qint64, const client_server_protocol::NetworkMessage &) override { }

    QString m_attachmentsFolder;
    Engine *m_engine = nullptr;
};

// The real engine and a store owner; runs fills from configuration files written into the
// temporary folder.
class TestDataChainFixture : public FillerEngineFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The configuration file with these keys; folder entries are relative to the temporary folder.
    QString writeConfig(const QJsonObject &config);
    // Fills and runs the event loop until the chain has logged its end.
    bool fillAndWait(const QString &configPath, int timeoutMillis = 60000);

    // A context of that configuration with the store owner as server.
    std::unique_ptr<initial_data_filler_impl::TestDataFillerContext> makeContext(const QJsonObject &config);
    // Starts the populator and runs the event loop until it has deleted itself.
    static bool runPopulator(initial_data_filler_impl::Populator *populator, int timeoutMillis = 60000);
    // A stored active account; its id.
    qint64 addUser(const QString &userName, UserStatus status = UserStatus::Active);
    // A stored public room with these members; its id.
    qint64 addPublicRoom(const QList<qint64> &memberIds);

    QList<Room> allRooms() const;
    QList<TextMessage> allTextMessages() const;
    QList<Attachment> allAttachments() const;

    std::unique_ptr<FillerStoreOwner> m_owner;
};
