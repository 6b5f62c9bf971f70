/*
 * Builds the event from the new and the old state of one task and prints both, so that a log line
 * shows what changed.
 */
#include "AttachmentDownloadTaskUpdatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// The new task comes first and the old one second; both have the same type, so the compiler does
// not catch a swap.
AttachmentDownloadTaskUpdatedEngineEvent::AttachmentDownloadTaskUpdatedEngineEvent(
    const AttachmentDownloadTask &attachmentDownloadTask,
    const AttachmentDownloadTask &oldAttachmentDownloadTask)
    : EngineEvent(EngineEventType::AttachmentDownloadTaskUpdatedEngineEvent)
    , m_attachmentDownloadTask(attachmentDownloadTask)
    , m_oldAttachmentDownloadTask(oldAttachmentDownloadTask)
{ }

QString AttachmentDownloadTaskUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // Printed in constructor order, new before old.
    builder.add(QStringLiteral("m_attachmentDownloadTask.toString()"), m_attachmentDownloadTask.toString());
    builder.add(
        QStringLiteral("m_oldAttachmentDownloadTask.toString()"), m_oldAttachmentDownloadTask.toString());
    return builder.toString();
}
