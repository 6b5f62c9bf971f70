#include "CoreCrashReporter.h"
#include "ExecutionMonitor.h"
#include "OpenFileLimit.h"
#include "SorbelServerApp.h"
#include "threads/ProcessThreadEnds.h"
#include "windows/WindowsService.h"

#include <csignal>

namespace {

int runApplication(int &argc, char **argv)
{
    if (WindowsService::isRunAsService(argc, argv))
        return WindowsService::instance()->run(argc, argv);
    SorbelServerApp application(argc, argv);
    return SorbelServerApp::execGuarded();
}

} // namespace

int main(int argc, char **argv)
{
    // A peer or a reader of the server's output that goes away makes a write fail with EPIPE;
    // it must never end the server.
    std::signal(SIGPIPE, SIG_IGN);
    ExecutionMonitor::setCrashReportHandler(&CoreCrashReporter::onCrashReport);
    OpenFileLimit::raiseToHardLimit();
    int result = 0;
    // The application logs a failed start-up and an exception that escapes its event loop
    // itself; whatever still escapes has been logged by the monitor. The process then ends
    // with 1.
    if (ExecutionMonitor::execute([&] { result = runApplication(argc, argv); }) != 0)
        result = 1;
    // The threads Qt waited for as the application went (the global thread pool's, the
    // listener's and the socket workers') finish their own clean-up before the process exits.
    ProcessThreadEnds::awaitEndings();
    return result;
}
