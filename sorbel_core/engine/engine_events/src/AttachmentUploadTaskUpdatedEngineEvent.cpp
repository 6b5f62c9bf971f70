/*
 * Builds the event from the new and the old state of one upload task and prints both for
 * comparison.
 */
#include "AttachmentUploadTaskUpdatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// Keep the order new, then old: the parameters share a type, so swapped arguments compile and
// listeners would see the change backwards.
AttachmentUploadTaskUpdatedEngineEvent::AttachmentUploadTaskUpdatedEngineEvent(
    const AttachmentUploadTask &attachmentUploadTask, const AttachmentUploadTask &oldAttachmentUploadTask)
    : EngineEvent(EngineEventType::AttachmentUploadTaskUpdatedEngineEvent)
    , m_attachmentUploadTask(attachmentUploadTask)
    , m_oldAttachmentUploadTask(oldAttachmentUploadTask)
{ }

QString AttachmentUploadTaskUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_attachmentUploadTask.toString()"), m_attachmentUploadTask.toString());
    // The old state has its own label, which tells the two task texts apart.
    builder.add(QStringLiteral("m_oldAttachmentUploadTask.toString()"), m_oldAttachmentUploadTask.toString());
    return builder.toString();
}
