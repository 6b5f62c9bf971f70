#include "ApplicationLogger.h"
#include "CoreCrashReporter.h"
#include "ExecutionMonitor.h"
#include "SorbelServerApp.h"
#include "windows/WindowsService.h"

namespace {

int runApplication(int &argc, char **argv)
{
    if (WindowsService::isRunAsService(argc, argv))
        return WindowsService::instance()->run(argc, argv);
    SorbelServerApp application(argc, argv);
    return SorbelServerApp::exec();
}

} // namespace

int main(int argc, char **argv)
{
    ExecutionMonitor::setCrashReportHandler(&CoreCrashReporter::onCrashReport);
    int result = 0;
    // An exception that escapes the start-up or the event loop has been logged by the
    // monitor; the process then ends with 1.
    if (ExecutionMonitor::execute([&] { result = runApplication(argc, argv); }) != 0)
        result = 1;
    return result;
}
