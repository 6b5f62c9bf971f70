#include "impl/upload/AttachmentFileCopyTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <unistd.h>

namespace http_request_processor_impl {

AttachmentFileCopyTask::AttachmentFileCopyTask(const QString &sourcePath, const QString &targetPath)
    : m_sourcePath(sourcePath)
    , m_targetPath(targetPath)
{
    // Belongs to no thread until a pool thread runs (and deletes) it.
    moveToThread(nullptr);
}

void AttachmentFileCopyTask::runTask()
{
    if (thread() == nullptr)
        moveToThread(QThread::currentThread());
    QString errorString;
    const bool isOk = copy(&errorString);
    if (isCancelled())
        return;
    emit finished(isOk, errorString);
}

bool AttachmentFileCopyTask::copy(QString *errorString)
{
    QFile source(m_sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        *errorString = QStringLiteral("Cannot open file: ") + m_sourcePath + QStringLiteral("; ")
            + source.errorString();
        return false;
    }
    const QFileInfo targetInfo(m_targetPath);
    if (targetInfo.exists()) {
        *errorString = QStringLiteral("File already exists: ") + m_targetPath;
        return false;
    }
    if (!QDir().mkpath(targetInfo.absolutePath())) {
        *errorString = QStringLiteral("Cannot create folder: ") + targetInfo.absolutePath();
        return false;
    }
    // Removed again on every path but the final rename.
    QTemporaryFile target(m_targetPath + QStringLiteral(".XXXXXX.part"));
    if (!target.open()) {
        *errorString = QStringLiteral("Cannot create file: ") + target.fileTemplate() + QStringLiteral("; ")
            + target.errorString();
        return false;
    }
    QByteArray block(blockSize, Qt::Uninitialized);
    for (;;) {
        if (isCancelled())
            return false;
        const qint64 count = source.read(block.data(), block.size());
        if (count < 0) {
            *errorString = QStringLiteral("Cannot read file: ") + m_sourcePath + QStringLiteral("; ")
                + source.errorString();
            return false;
        }
        if (count == 0)
            break;
        if (target.write(block.constData(), count) != count) {
            *errorString = QStringLiteral("Cannot write file: ") + target.fileName() + QStringLiteral("; ")
                + target.errorString();
            return false;
        }
    }
    // The bytes reach the disk before the name does, so a crash cannot leave the name on a
    // file whose content was never written.
    if (!target.flush() || ::fdatasync(target.handle()) != 0) {
        *errorString = QStringLiteral("Cannot write file: ") + target.fileName() + QStringLiteral("; ")
            + target.errorString();
        return false;
    }
    // rename refuses an existing name: a file that appeared meanwhile stays as it is.
    if (!target.rename(m_targetPath)) {
        *errorString = QStringLiteral("Cannot rename ") + target.fileName() + QStringLiteral(" to ")
            + m_targetPath + QStringLiteral("; ") + target.errorString();
        return false;
    }
    target.setAutoRemove(false);
    return true;
}

} // namespace http_request_processor_impl
