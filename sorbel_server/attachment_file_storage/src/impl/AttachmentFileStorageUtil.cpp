/*
 * Derives file paths from attachment ids and creates or tidies the folders around them. The path
 * depends only on the base folder and the id, so it can be recomputed at any time and needs no
 * index.
 */
#include "impl/AttachmentFileStorageUtil.h"

#include "AttachmentFileStorageOwner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QtEndian>

namespace attachment_file_storage_impl {

AttachmentFileStorageOwner *AttachmentFileStorageUtil::owner(QObject *ownerObject)
{
    auto *result = dynamic_cast<AttachmentFileStorageOwner *>(ownerObject);
    Q_ASSERT(result != nullptr);
    return result;
}

QString AttachmentFileStorageUtil::attachmentFilePath(const QString &attachmentsFolder, qint64 attachmentId)
{
    char bytes[8];
    // A fixed byte order gives an id the same path on every machine.
    qToLittleEndian<qint64>(attachmentId, bytes);
    const QString hex = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(bytes, 8), QCryptographicHash::Sha1).toHex());
    // Of the 40 hex digits, a digest starting a1b2c3 gives folder a1, subfolder b2 and a 36-digit
    // name starting c3.
    return attachmentsFolder + QLatin1Char('/') + hex.left(2) + QLatin1Char('/') + hex.mid(2, 2)
        + QLatin1Char('/') + hex.mid(4);
}

QString AttachmentFileStorageUtil::thumbnailFilePath(const QString &attachmentFilePath)
{
    return attachmentFilePath + QStringLiteral("_thumb.png");
}

bool AttachmentFileStorageUtil::makeFolder(const QString &folderPath)
{
    if (QDir::isRelativePath(folderPath))
        return false;
    if (QFileInfo(folderPath).isDir())
        return true;
    QDir().mkpath(QFileInfo(folderPath).absoluteFilePath());
    // The state on disk decides, not the result of mkpath, so a folder made by someone else
    // meanwhile is a success.
    return QFileInfo(folderPath).isDir();
}

QString AttachmentFileStorageUtil::folderOf(const QString &filePath)
{
    return filePath.left(filePath.lastIndexOf(QLatin1Char('/')));
}

void AttachmentFileStorageUtil::removeEmptiedFolders(const QString &folderPath)
{
    QString folder = folderPath;
    // For a file in /data/a1/b2 the three rounds are b2, a1 and /data, so the attachments folder
    // itself goes too when empty; makeFolder recreates it at the next write.
    for (int level = 0; level < 3; ++level) {
        const QDir dir(folder);
        if (!dir.exists()
            || !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            return;
        // rmdir removes only an empty folder: nothing that appeared meanwhile is lost.
        if (!QDir().rmdir(folder))
            return;
        folder = folderOf(folder);
    }
}

} // namespace attachment_file_storage_impl
