#pragma once

#include "Attachment.h"
#include "EngineEventRecorder.h"
#include "EngineImpl.h"
#include "RoomType.h"
#include "Storage.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

class StorageImpl;
struct sqlite3;

// The engine over the real storage: the SQLite storage in a temporary folder with the storage
// cache in front of it, as the server runs them. Every event the engine announces is recorded
// and every log line captured. What a turn wrote is checked on a second connection to the
// database file, which sees only committed data.
class EngineTestFixture : public ::testing::Test
{
public:
    static Attachment makeAttachment(
        qint64 attachmentId, qint64 textMessageId, qint64 roomId, qint64 fileSize = 10);

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the event loop until the storage has committed the turn's transaction.
    void finishTurn();
    // Adds a write to the open turn that only its COMMIT refuses: the turn is rolled back.
    void spoilTurn();
    // A one-value query on the second connection; -1 without a row.
    qint64 committedValue(const QString &sql);
    // The rows of a query on the second connection, columns joined by "|".
    QStringList committedRows(const QString &sql);
    // The texts of the captured lines of that severity.
    QStringList logLines(QtMsgType type) const;

    // Rows written straight through storage (no engine event): users are named "user<id>".
    void addUser(qint64 userId, bool isAdmin = false);
    void addRoom(qint64 roomId, RoomType roomType = RoomType::Public);
    void addMember(qint64 userId, qint64 roomId, bool isModerator = false);
    void addTextMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId = 0);
    Attachment addAttachment(qint64 attachmentId, qint64 textMessageId, qint64 roomId, qint64 fileSize = 10);

    Storage *storage() const { return m_storage; }
    StorageImpl *storageImpl() const { return m_storageImpl; }
    engine_impl::EngineImpl *engine() const { return m_engine.get(); }
    // Deletes the engine with its storage; the database stays.
    void deleteEngine();
    // Builds the engine anew over the same database (for shorter delays).
    void recreateEngine(const EngineTimings &timings);

    test_support::TemporaryFolder m_folder;
    test_support::LogCapture m_log;
    EngineEventRecorder m_events;

private:
    void createEngine(const EngineTimings &timings);

    QString m_databasePath;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    Storage *m_storage = nullptr;
    StorageImpl *m_storageImpl = nullptr;
    sqlite3 *m_observer = nullptr;
};
