/*
 * Builds the event from a task and its attachment and renders both as text by delegating to their
 * own toString().
 */
#include "AttachmentDownloadTaskCreatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

AttachmentDownloadTaskCreatedEngineEvent::AttachmentDownloadTaskCreatedEngineEvent(
    const AttachmentDownloadTask &attachmentDownloadTask, const Attachment &attachment)
    : EngineEvent(EngineEventType::AttachmentDownloadTaskCreatedEngineEvent)
    , m_attachmentDownloadTask(attachmentDownloadTask)
    , m_attachment(attachment)
{ }

QString AttachmentDownloadTaskCreatedEngineEvent::toString() const
{
    // Q_FUNC_INFO expands to the signature of the function it stands in, so this line has to stay
    // in the class's own method; in a shared helper it would name the helper.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_attachmentDownloadTask.toString()"), m_attachmentDownloadTask.toString());
    builder.add(QStringLiteral("m_attachment.toString()"), m_attachment.toString());
    return builder.toString();
}
