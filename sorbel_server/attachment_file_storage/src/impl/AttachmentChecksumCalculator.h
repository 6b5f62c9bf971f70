#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class EngineEvent;

namespace attachment_file_storage_impl {

// Verifies a completely uploaded file against the checksum its client announced; deletes itself.
class AttachmentChecksumCalculator : public QObject
{
public:
    AttachmentChecksumCalculator(qint64 attachmentId, QObject *owner);

    void start();

private:
    void onEngineEvent(const EngineEvent &event);
    void onFileHashCalculatorProgress(qint64 bytesDone, qint64 bytesTotal);
    void onFileHashCalculatorFinished(const QByteArray &checksum, const QString &errorString);

    qint64 m_attachmentId;
    QObject *m_owner;
};

} // namespace attachment_file_storage_impl
