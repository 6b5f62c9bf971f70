#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Computes the SHA-1 checksum of one file on the global thread pool without blocking the
// calling thread. Create it on the thread that wants the result, connect both signals and
// call startAndDeleteWhenFinished(); the signals arrive on that thread, and the calculator
// deletes itself (deferred) after finished(). Deleting it earlier cancels the work: nothing
// more is emitted.
class FileHashCalculator : public QObject
{
    Q_OBJECT

public:
    explicit FileHashCalculator(const QString &filePath, QObject *parent = nullptr);
    ~FileHashCalculator() override;

    // Starts the calculation; may be called once per calculator.
    void startAndDeleteWhenFinished();

signals:
    // bytesProcessed: the file position after the last block read; bytesTotal: the file's size
    // when it was opened. Emitted at most every 500 ms, never beyond bytesTotal.
    void progress(qint64 bytesProcessed, qint64 bytesTotal);
    // result: the 20-byte digest and an empty errorString, or an empty result and the reason.
    void finished(const QByteArray &result, const QString &errorString);

private:
    QString m_filePath;
    qint64 m_taskId = -1;
};
