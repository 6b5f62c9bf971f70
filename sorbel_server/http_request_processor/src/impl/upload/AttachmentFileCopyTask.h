#pragma once

#include "concurrency/SmartRunnable.h"

#include <QObject>
#include <QString>

namespace http_request_processor_impl {

// The pool task behind AttachmentFileCopier: copies the source file into a temporary file in
// the target's folder and renames it to the target when every byte is there, so the target
// name never holds part of a file. An existing target is never replaced. Emits its one result
// from the pool thread; a cancelled task removes its temporary file and emits nothing.
class AttachmentFileCopyTask : public QObject, public SmartRunnable
{
    Q_OBJECT

public:
    static constexpr qint64 blockSize = 1024 * 1024;

    AttachmentFileCopyTask(const QString &sourcePath, const QString &targetPath);

signals:
    // errorString is empty on success.
    void finished(bool isOk, const QString &errorString);

protected:
    void runTask() override;

private:
    // The copy itself; false with the reason, or when cancelled (reason empty then).
    bool copy(QString *errorString);

    QString m_sourcePath;
    QString m_targetPath;
};

} // namespace http_request_processor_impl
