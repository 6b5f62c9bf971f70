/*
 * Builds the event around a copy of the deleted upload task and prints that copy.
 */
#include "AttachmentUploadTaskDeletedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

AttachmentUploadTaskDeletedEngineEvent::AttachmentUploadTaskDeletedEngineEvent(
    const AttachmentUploadTask &deletedAttachmentUploadTask)
    : EngineEvent(EngineEventType::AttachmentUploadTaskDeletedEngineEvent)
    , m_deletedAttachmentUploadTask(deletedAttachmentUploadTask)
{ }

QString AttachmentUploadTaskDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // The single entry is whatever the task's own toString() returns.
    builder.add(
        QStringLiteral("m_deletedAttachmentUploadTask.toString()"), m_deletedAttachmentUploadTask.toString());
    return builder.toString();
}
