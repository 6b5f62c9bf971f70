/*
 * Builds the event from an upload task and its attachment and renders both as text.
 */
#include "AttachmentUploadTaskCreatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

AttachmentUploadTaskCreatedEngineEvent::AttachmentUploadTaskCreatedEngineEvent(
    const AttachmentUploadTask &attachmentUploadTask, const Attachment &attachment)
    : EngineEvent(EngineEventType::AttachmentUploadTaskCreatedEngineEvent)
    , m_attachmentUploadTask(attachmentUploadTask)
    , m_attachment(attachment)
{ }

QString AttachmentUploadTaskCreatedEngineEvent::toString() const
{
    // Q_FUNC_INFO holds the signature of the enclosing function, from which the title is taken, so
    // the line cannot move to a shared function unchanged.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // The labels are plain strings, so renaming a member means editing its label by hand.
    builder.add(QStringLiteral("m_attachmentUploadTask.toString()"), m_attachmentUploadTask.toString());
    builder.add(QStringLiteral("m_attachment.toString()"), m_attachment.toString());
    return builder.toString();
}
