#pragma once

#include "PermissionWatcher.h"

#include <QList>

// Whether the requester may read the attachments: each must exist and lie in a room of which
// the requester is a member; the first that does not, in list order, gives the answer.
class DownloadAttachmentPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    DownloadAttachmentPermissionWatcher(const QList<qint64> &attachmentIds, qint64 requesterUserId,
        Engine *engine, QObject *parent = nullptr);
    // One attachment.
    DownloadAttachmentPermissionWatcher(
        qint64 attachmentId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    const QList<qint64> &attachmentIds() const { return m_attachmentIds; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    QList<qint64> m_attachmentIds;
};
