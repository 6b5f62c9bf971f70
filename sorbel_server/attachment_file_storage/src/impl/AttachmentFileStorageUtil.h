#pragma once

#include <QString>
#include <QtGlobal>

class AttachmentFileStorageOwner;
class QObject;

namespace attachment_file_storage_impl {

// Names of attachment files and the folder handling shared by the store's objects.
class AttachmentFileStorageUtil
{
public:
    static AttachmentFileStorageOwner *owner(QObject *ownerObject);
    // Folder + "/" + the SHA-1 of the id's eight little-endian bytes cut 2/2/36.
    static QString attachmentFilePath(const QString &attachmentsFolder, qint64 attachmentId);
    static QString thumbnailFilePath(const QString &attachmentFilePath);
    // Creates the folder with its parents; refuses relative paths.
    static bool makeFolder(const QString &folderPath);
    static QString folderOf(const QString &filePath);
    // Removes the folder and up to two of its parents while each holds no entry at all.
    static void removeEmptiedFolders(const QString &folderPath);
};

} // namespace attachment_file_storage_impl
