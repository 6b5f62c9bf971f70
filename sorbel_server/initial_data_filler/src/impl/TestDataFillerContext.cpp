/*
 * Builds the object that carries the configuration, engine, server and timings to the populators.
 * create makes it only after the configuration file was found and read successfully, whereas the
 * constructor takes what it is given without checks.
 */
#include "impl/TestDataFillerContext.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace initial_data_filler_impl {

TestDataFillerContext::TestDataFillerContext(
    const TestDataFillerConfig &config, Engine *engine, QObject *server, const TestDataFillerTimings &timings)
    : QObject(nullptr)
    , m_engine(engine)
    , m_server(server)
    , m_config(config)
    , m_timings(timings)
{ }

std::unique_ptr<TestDataFillerContext> TestDataFillerContext::create(
    const QString &configFilePath, Engine *engine, QObject *server, const TestDataFillerTimings &timings)
{
    const QFileInfo fileInfo(configFilePath);
    // isFile is false for a folder as well as for a missing path, so both end here.
    if (configFilePath.isEmpty() || !fileInfo.isFile()) {
        // The current folder tells where a relative path was looked for.
        qCritical() << "Test data filler config not found:" << QDir::currentPath();
        return nullptr;
    }
    TestDataFillerConfig config;
    if (!TestDataFillerConfig::fromJsonConfigFile(fileInfo.absoluteFilePath(), &config))
        return nullptr;
    return std::make_unique<TestDataFillerContext>(config, engine, server, timings);
}

} // namespace initial_data_filler_impl
