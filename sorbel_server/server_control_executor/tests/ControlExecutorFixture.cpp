/*
 * Builds and takes down the surroundings of the executor tests: a fresh database with an engine, a
 * listening server double and, on request, a started executor. The double's certificate is pinned
 * in the settings, so the link between them can come up. Work on the link needs a running event
 * loop, which the waiting helper provides.
 */
#include "ControlExecutorFixture.h"

#include "EngineImpl.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "prime/HostPort.h"
#include "test_support/EventLoopWaiter.h"

void ControlExecutorFixture::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    auto *storage = new StorageImpl(m_folder.filePath(QStringLiteral("storage/database.db")));
    // SQLite then does not wait for the disk to sync, which saves time and costs nothing for a
    // throwaway database.
    storage->database()->exec("PRAGMA synchronous = OFF");
    m_engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
    m_certificate = ControlTestCertificate::make(QStringLiteral("control.test"));
    ASSERT_TRUE(m_certificate.isValid());
    m_double = std::make_unique<ControlServerDouble>(m_certificate);
    ASSERT_TRUE(m_double->isListening());
}

void ControlExecutorFixture::TearDown()
{
    // The executor holds a plain pointer to the engine, so it must go before the engine does.
    m_executor.reset();
    m_double.reset();
    // Deleted sockets and the last transaction go on the next turns.
    test_support::runEventLoopFor(20);
    m_engine.reset();
}

SorbelServerControlExecutorSettings ControlExecutorFixture::shortSettings() const
{
    SorbelServerControlExecutorSettings settings;
    // A minute between timed pings means that a short test sees just the ping sent on connecting.
    settings.pingIntervalMilliseconds = 60000;
    settings.reconnectionDelayUnitMilliseconds = 40;
    settings.flushRetryMilliseconds = 10;
    settings.pinnedCertificates = {m_certificate.certificate()};
    return settings;
}

SorbelServerControlExecutor *ControlExecutorFixture::startExecutor(
    const SorbelServerControlExecutorSettings &settings)
{
    return startExecutor(HostPort(QStringLiteral("127.0.0.1"), m_double->port()), settings);
}

SorbelServerControlExecutor *ControlExecutorFixture::startExecutor(
    const HostPort &controlServer, const SorbelServerControlExecutorSettings &settings)
{
    // The second address is the executor's own listen address, which it reports to the control
    // server; nothing has to listen there.
    m_executor.reset(SorbelServerControlExecutor::create(
        m_engine.get(), controlServer, HostPort(QStringLiteral("10.9.8.7"), 8443), settings, nullptr));
    m_executor->start();
    return m_executor.get();
}

bool ControlExecutorFixture::waitForReceived(int count, int timeoutMilliseconds)
{
    return test_support::runEventLoopUntil(
        [this, count] { return m_double->received().size() >= count; }, timeoutMilliseconds);
}
