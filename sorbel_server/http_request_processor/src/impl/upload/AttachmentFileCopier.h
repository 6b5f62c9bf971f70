#pragma once

#include <QObject>
#include <QString>

namespace http_request_processor_impl {

// Copies one file into the attachment store on the global thread pool, so that a large
// upload never holds up the event loop. Create it on the thread that wants the result,
// connect finished and call start; finished arrives on that thread. Deleting the copier
// cancels the copy: its temporary file goes and nothing is emitted.
class AttachmentFileCopier : public QObject
{
    Q_OBJECT

public:
    AttachmentFileCopier(const QString &sourcePath, const QString &targetPath, QObject *parent);
    ~AttachmentFileCopier() override;

    // Starts the copy; once per copier.
    void start();

signals:
    // errorString is empty on success; it names the file and the reason otherwise.
    void finished(bool isOk, const QString &errorString);

private:
    QString m_sourcePath;
    QString m_targetPath;
    qint64 m_taskId = -1;
};

} // namespace http_request_processor_impl
