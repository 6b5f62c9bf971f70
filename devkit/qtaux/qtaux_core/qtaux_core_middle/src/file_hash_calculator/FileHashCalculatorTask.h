#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "concurrency/SmartRunnable.h"

// The pool task behind FileHashCalculator: reads the file in blocks of 10 MiB, hashes exactly
// the bytes that were there when it was opened, and emits progress and the result from the
// pool thread. It stops without a result when cancelled.
class FileHashCalculatorTask : public QObject, public SmartRunnable
{
    Q_OBJECT

public:
    static constexpr qint64 blockSize = 10 * 1024 * 1024;
    static constexpr int defaultProgressIntervalMs = 500;

    // progressIntervalMs: progress is emitted after a block only when more than this time has
    // passed since the start or the previous progress.
    explicit FileHashCalculatorTask(
        const QString &filePath, int progressIntervalMs = defaultProgressIntervalMs);

signals:
    void progress(qint64 bytesProcessed, qint64 bytesTotal);
    void finished(const QByteArray &result, const QString &errorString);

protected:
    void runTask() override;

private:
    QString m_filePath;
    int m_progressIntervalMs;
};
