/*
 * Decides whether the requester may move an attachment by combining two other watchers, one for
 * the attachment itself and one for adding a file to the target message. It holds no rules of its
 * own, so a change to the rules of either changes this answer too.
 */
#include "MoveAttachmentToAnotherTextMessagePermissionWatcher.h"

#include "CreateAttachmentForExistingTextMessagePermissionWatcher.h"
#include "RenameOrDeleteAttachmentPermissionWatcher.h"

MoveAttachmentToAnotherTextMessagePermissionWatcher::MoveAttachmentToAnotherTextMessagePermissionWatcher(
    qint64 attachmentId, qint64 targetTextMessageId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_attachmentId(attachmentId)
    , m_targetTextMessageId(targetTextMessageId)
{
    updatePermission();
}

PermissionWatcher *MoveAttachmentToAnotherTextMessagePermissionWatcher::clone(QObject *parent) const
{
    return new MoveAttachmentToAnotherTextMessagePermissionWatcher(
        m_attachmentId, m_targetTextMessageId, m_requesterUserId, m_engine, parent);
}

Permission MoveAttachmentToAnotherTextMessagePermissionWatcher::determinePermission() const
{
    const RenameOrDeleteAttachmentPermissionWatcher source(m_attachmentId, m_requesterUserId, m_engine);
    // The target brings its membership rule along, so an administrator outside the target
    // message's room cannot move the attachment there.
    const CreateAttachmentForExistingTextMessagePermissionWatcher target(
        m_targetTextMessageId, m_requesterUserId, m_engine);
    return Permission(source.permission().isGranted() && target.permission().isGranted(), QString());
}
