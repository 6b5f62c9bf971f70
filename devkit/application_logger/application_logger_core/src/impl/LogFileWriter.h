#pragma once

#include "ApplicationLoggerConfig.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

namespace application_logger_impl {

// The current log file: opened on demand with a name after the current UTC time, closed
// once it has grown beyond the configured size, after which the next line opens a new file
// and the oldest log files beyond the configured count are removed. Not thread-safe: the
// logger calls it under its mutex.
class LogFileWriter
{
public:
    // UTC milliseconds since the epoch.
    using UtcClock = std::function<qint64()>;

    LogFileWriter();
    explicit LogFileWriter(UtcClock clock);
    LogFileWriter(const LogFileWriter &) = delete;
    LogFileWriter &operator=(const LogFileWriter &) = delete;

    // Writes one line (with its line end) into the current log file. A line that cannot be
    // written is dropped without a message.
    void writeLine(const ApplicationLoggerConfig &config, const QByteArray &line);

    // Closes the current log file; the next line opens a new one.
    void close();

    // The path of the open log file, empty while none is open.
    QString currentFilePath() const;

    // "yyyy-MM-dd-hh-mm-ss-zzz.log" of the UTC time.
    static QString fileNameForTime(qint64 utcMillis);

private:
    bool openNewFile(const ApplicationLoggerConfig &config);
    void removeOldFiles(const ApplicationLoggerConfig &config);

    UtcClock m_clock;
    QFile m_file;
    qint64 m_fileSize = 0;
};

} // namespace application_logger_impl
