#pragma once

#include "EngineImpl.h"
#include "User.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <memory>

// The real engine over the SQLite storage and the storage cache, in a temporary storage
// folder, as the server runs them, with every log line captured.
class FillerEngineFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine over a new database at that path.
    static std::unique_ptr<engine_impl::EngineImpl> createEngine(const QString &databasePath);

    engine_impl::EngineImpl *engine() const { return m_engine.get(); }
    QString storageFolder() const { return m_folder.filePath("storage"); }
    // Every stored user, by ascending id.
    QList<User> allUsers() const;
    // The texts of the captured lines of that severity.
    QStringList logLines(QtMsgType type) const;

    test_support::TemporaryFolder m_folder;
    test_support::LogCapture m_log;

private:
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
};
