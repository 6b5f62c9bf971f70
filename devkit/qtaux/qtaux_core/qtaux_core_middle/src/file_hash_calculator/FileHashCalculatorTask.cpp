#include "file_hash_calculator/FileHashCalculatorTask.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

FileHashCalculatorTask::FileHashCalculatorTask(const QString &filePath, int progressIntervalMs)
    : m_filePath(filePath)
    , m_progressIntervalMs(progressIntervalMs)
{
    // The task lives on no thread until a pool thread takes it up, so that it can belong to
    // the thread that runs and deletes it.
    moveToThread(nullptr);
}

void FileHashCalculatorTask::runTask()
{
    if (thread() == nullptr) {
        moveToThread(QThread::currentThread());
    }
    if (isCancelled()) {
        return;
    }

    QElapsedTimer progressTimer;
    progressTimer.start();
    QCryptographicHash hash(QCryptographicHash::Sha1);

    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        emit finished(QByteArray(),
            QStringLiteral("Cannot open file: ") + m_filePath + QStringLiteral("; ") + file.errorString());
        return;
    }

    // Only the bytes present at opening are hashed: a file that grows meanwhile is not read
    // beyond this size, so the result and the progress stay within it.
    const qint64 total = file.size();
    qint64 position = file.pos();
    while (position < total) {
        if (isCancelled()) {
            file.close();
            return;
        }
        const QByteArray block = file.read(qMin(blockSize, total - position));
        if (block.isEmpty()) {
            emit finished(QByteArray(),
                QStringLiteral("Cannot read file: ") + m_filePath + QStringLiteral("; ")
                    + file.errorString());
            return;
        }
        hash.addData(block);
        position += block.size();
        if (progressTimer.elapsed() > m_progressIntervalMs) {
            progressTimer.restart();
            emit progress(position, total);
        }
    }
    emit finished(hash.result(), QString());
}
