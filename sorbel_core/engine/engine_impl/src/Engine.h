#pragma once

#include "TransactionOutcome.h"

#include <QObject>
#include <QString>

// Only declared here: the event type stays unknown to the meta-object code of every engine
// class, so that a queued connection to engineEvent is refused instead of copying an event.
class EngineEvent;

class AttachmentDownloadTaskEngine;
class AttachmentEngine;
class AttachmentUploadTaskEngine;
class LocalDataItemEngine;
class RoomEngine;
class RoomPictureEngine;
class ServerPropertyEngine;
class TextMessageEngine;
class UserEngine;
class UserPictureEngine;
class UserSessionSnapshotEngine;
class UserToRoomRelationEngine;

// The domain layer: the one way in which the running server reads and changes stored data.
// It hands out one sub-engine per kind of stored thing; every change any of them makes is
// announced through engineEvent, synchronously, before the changing call returns. All of it
// lives on the main thread; connect to engineEvent with direct (or automatic) connections only.
class Engine : public QObject
{
    Q_OBJECT

public:
    explicit Engine(QObject *parent = nullptr);
    ~Engine() override;

    // Each getter returns the same object for the engine's whole life.
    virtual UserEngine *userEngine() = 0;
    virtual UserPictureEngine *userPictureEngine() = 0;
    virtual RoomEngine *roomEngine() = 0;
    virtual RoomPictureEngine *roomPictureEngine() = 0;
    virtual UserToRoomRelationEngine *userToRoomRelationEngine() = 0;
    virtual TextMessageEngine *textMessageEngine() = 0;
    virtual AttachmentEngine *attachmentEngine() = 0;
    virtual AttachmentUploadTaskEngine *attachmentUploadTaskEngine() = 0;
    virtual AttachmentDownloadTaskEngine *attachmentDownloadTaskEngine() = 0;
    virtual LocalDataItemEngine *localDataItemEngine() = 0;
    // The path of the database file that the storage opened.
    virtual const QString &databaseFilePathName() const = 0;
    virtual ServerPropertyEngine *serverPropertyEngine() = 0;
    virtual UserSessionSnapshotEngine *userSessionSnapshotEngine() = 0;
    // Empties the storage cache; later reads fetch from the database again.
    virtual void clearStorageCache() = 0;
    // Whether the changes of the current turn still wait for their COMMIT (which runs on the
    // next pass of the event loop). An engine over a storage without transactions has none.
    virtual bool hasOpenTransaction() const;

signals:
    // Every change of stored data. The event lives only during the emission.
    void engineEvent(const EngineEvent &event);
    // How the transaction of a turn ended: emitted right after its COMMIT returned, or when its
    // changes were rolled back (then possibly in the middle of a later change, before its
    // statement). Everything announced by engineEvent since the previous outcome belongs to it.
    void transactionOutcome(TransactionOutcome outcome);
};
