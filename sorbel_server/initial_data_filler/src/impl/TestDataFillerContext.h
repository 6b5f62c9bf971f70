#pragma once

#include "TestDataFillerConfig.h"
#include "impl/TestDataFillerTimings.h"

#include <QObject>
#include <QString>

#include <memory>

class Engine;

namespace initial_data_filler_impl {

// What every populator of the test data works with: the configuration, the engine through
// which everything is created, and the server object that owns the shared stores (the
// attachment file store). Lives until the process ends; it owns none of them.
class TestDataFillerContext : public QObject
{
public:
    TestDataFillerContext(const TestDataFillerConfig &config, Engine *engine, QObject *server,
        const TestDataFillerTimings &timings = TestDataFillerTimings());

    // Reads the configuration file (a regular file; relative to the current folder) and makes
    // the context. Null, after logging why, when there is no such file or it cannot be used.
    static std::unique_ptr<TestDataFillerContext> create(const QString &configFilePath, Engine *engine,
        QObject *server, const TestDataFillerTimings &timings = TestDataFillerTimings());

    const TestDataFillerConfig &config() const { return m_config; }
    Engine *engine() const { return m_engine; }
    QObject *server() const { return m_server; }
    const TestDataFillerTimings &timings() const { return m_timings; }

private:
    Engine *m_engine;
    QObject *m_server;
    TestDataFillerConfig m_config;
    TestDataFillerTimings m_timings;
};

} // namespace initial_data_filler_impl
