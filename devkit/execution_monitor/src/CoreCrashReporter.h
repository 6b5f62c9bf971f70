#pragma once

#include <QString>

// The server's crash-report handler: hands the report to the logger in category "crash", which
// writes it into a crash-report file before anything else.
class CoreCrashReporter
{
public:
    CoreCrashReporter() = delete;

    static void onCrashReport(const QString &report);
};
