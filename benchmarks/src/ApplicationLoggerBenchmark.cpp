// Logger throughput: lines per second through the framework's message functions into the
// application logger with log files on (console off), from one and from four threads at once.
#if __has_include("ApplicationLogger.h")

#include "ApplicationLogger.h"
#include "impl/LogFolders.h"

#include <benchmark/benchmark.h>

#include <QDebug>
#include <QTemporaryDir>

namespace {

// The logger writes into a temporary folder, configured as the server configures it.
void setUpLogger()
{
    static QTemporaryDir folder;
    static const bool configured = [] {
        application_logger_impl::LogFolders::setApplicationDataDir(folder.path());
        ApplicationLogger::instance()->setConfig(ApplicationLoggerConfig(false, true, LogSeverity::debug(),
            100 * 1048576LL, 50, false, QString(), folder.path() + "/logs"));
        return true;
    }();
    Q_UNUSED(configured);
}

void BM_LoggerLinesToFile(benchmark::State &state)
{
    setUpLogger();
    const QString user = QStringLiteral("alice@example.org");
    qint64 sequence = 0;
    for (auto _ : state)
        qInfo() << "Text message created, id:" << ++sequence << "by" << user;
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_LoggerLinesToFile)->Threads(1)->Threads(4)->UseRealTime();

#endif
