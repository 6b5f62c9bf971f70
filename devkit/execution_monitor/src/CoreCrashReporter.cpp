/*
 * Logs each crash report at Critical in category "crash", unquoted so that its line breaks stay
 * readable.
 */
#include "CoreCrashReporter.h"

#include <QDebug>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(crashReportCategory, "crash")
} // namespace

void CoreCrashReporter::onCrashReport(const QString &report)
{
    if (crashReportCategory().isCriticalEnabled())
        qCCritical(crashReportCategory).noquote() << report;
}
