/*
 * Builds a real engine over a new SQLite file for each test and closes it again, and offers short
 * ways to read back users and log lines. Tests that need another engine call createEngine with a
 * path of their own and own the result.
 */
#include "FillerEngineFixture.h"

#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "UserEngine.h"
#include "UserSet.h"

void FillerEngineFixture::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    m_engine = createEngine(m_folder.filePath("storage/database.db"));
}

std::unique_ptr<engine_impl::EngineImpl> FillerEngineFixture::createEngine(const QString &databasePath)
{
    // The engine owns the cache, and the cache the storage.
    auto *storage = new StorageImpl(databasePath);
    storage->database()->exec("PRAGMA synchronous = OFF"); // tests need no durability
    return std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
}

// The engine is a base class member and would outlive the members of a derived fixture; closing it
// here ends it before any of them go.
void FillerEngineFixture::TearDown()
{
    m_engine.reset();
}

QList<User> FillerEngineFixture::allUsers() const
{
    const UserSet users = m_engine->userEngine()->allUsers();
    return QList<User>(users.begin(), users.end());
}

QStringList FillerEngineFixture::logLines(QtMsgType type) const
{
    QStringList texts;
    for (const test_support::CapturedLogLine &line : m_log.lines()) {
        if (line.type == type)
            texts.append(line.text);
    }
    return texts;
}
