/*
 * Gives an owner object its single store: instance() searches the owner's direct children by class
 * name and creates the store there if none is found, so the owner also destroys it.
 */
#include "AttachmentFileStorage.h"

#include "impl/AttachmentFileStorageImpl.h"

AttachmentFileStorage::AttachmentFileStorage(QObject *parent)
    : QObject(parent)
{
    // Lets queued signal connections carry the response.
    qRegisterMetaType<client_server_protocol::AppendAttachmentChunkResponse>();
}

AttachmentFileStorage::~AttachmentFileStorage() = default;

AttachmentFileStorage *AttachmentFileStorage::instance(QObject *owner)
{
    const QString name = QString::fromLatin1(
        attachment_file_storage_impl::AttachmentFileStorageImpl::staticMetaObject.className());
    auto *store = owner->findChild<attachment_file_storage_impl::AttachmentFileStorageImpl *>(
        name, Qt::FindDirectChildrenOnly);
    if (store == nullptr) {
        store = new attachment_file_storage_impl::AttachmentFileStorageImpl(owner);
        store->setObjectName(name);
    }
    return store;
}
