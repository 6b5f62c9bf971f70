#pragma once

#include "LogSeverity.h"

#include <QString>

// What the logger writes and where. The default value is the null configuration.
class ApplicationLoggerConfig
{
public:
    static constexpr qint64 minLogFileSize = 1048576;
    static constexpr qint64 maxLogFileSizeLimit = 1073741824;
    static constexpr int minLogFiles = 1;
    static constexpr int maxLogFilesLimit = 1024;

    ApplicationLoggerConfig() = default;
    // The size is clamped to 1 MiB .. 1 GiB and the file count to 1 .. 1024.
    ApplicationLoggerConfig(bool consoleEnabled, bool fileEnabled, LogSeverity maxSeverity,
        qint64 maxLogFileSize, int maxLogFiles, bool filterEnabled, const QString &filterText,
        const QString &logsDir);

    // Console and files on, everything up to Debug, 1 MiB files, 10 files, no filter, the
    // default logs folder: what the logger applies when it is created.
    static ApplicationLoggerConfig defaultConfig();

    // Compares every field but m_isNull.
    friend bool operator==(const ApplicationLoggerConfig &a, const ApplicationLoggerConfig &b);
    friend bool operator!=(const ApplicationLoggerConfig &a, const ApplicationLoggerConfig &b)
    {
        return !(a == b);
    }

    bool m_isNull = true;
    bool m_consoleEnabled = false;
    bool m_fileEnabled = false;
    LogSeverity m_maxSeverity = LogSeverity::critical();
    qint64 m_maxLogFileSize = 0;
    int m_maxLogFiles = 0;
    bool m_filterEnabled = false;
    QString m_filterText;
    QString m_logsDir;
};
