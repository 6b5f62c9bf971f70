/*
 * Builds logger configurations with the file size and count forced into their limits, and compares
 * them field by field.
 */
#include "ApplicationLoggerConfig.h"

#include <algorithm>

// Out-of-range numbers are corrected silently: 0 files becomes 1, and 5000 becomes 1024.
ApplicationLoggerConfig::ApplicationLoggerConfig(bool consoleEnabled, bool fileEnabled,
    LogSeverity maxSeverity, qint64 maxLogFileSize, int maxLogFiles, bool filterEnabled,
    const QString &filterText, const QString &logsDir)
    : m_isNull(false)
    , m_consoleEnabled(consoleEnabled)
    , m_fileEnabled(fileEnabled)
    , m_maxSeverity(maxSeverity)
    , m_maxLogFileSize(std::clamp(maxLogFileSize, minLogFileSize, maxLogFileSizeLimit))
    , m_maxLogFiles(std::clamp(maxLogFiles, minLogFiles, maxLogFilesLimit))
    , m_filterEnabled(filterEnabled)
    , m_filterText(filterText)
    , m_logsDir(logsDir)
{ }

ApplicationLoggerConfig ApplicationLoggerConfig::defaultConfig()
{
    return ApplicationLoggerConfig(
        true, true, LogSeverity::debug(), minLogFileSize, 10, false, QString(), QString());
}

// Though m_isNull is not compared, a default-constructed value differs from a freshly constructed
// one: its file size is 0, while the clamp gives at least 1 MiB.
bool operator==(const ApplicationLoggerConfig &a, const ApplicationLoggerConfig &b)
{
    return a.m_consoleEnabled == b.m_consoleEnabled && a.m_fileEnabled == b.m_fileEnabled
        && a.m_maxSeverity == b.m_maxSeverity && a.m_maxLogFileSize == b.m_maxLogFileSize
        && a.m_maxLogFiles == b.m_maxLogFiles && a.m_filterEnabled == b.m_filterEnabled
        && a.m_filterText == b.m_filterText && a.m_logsDir == b.m_logsDir;
}
