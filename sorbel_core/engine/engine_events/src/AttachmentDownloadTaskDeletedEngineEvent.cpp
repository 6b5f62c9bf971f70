/*
 * Builds the event around a copy of the deleted task and prints that copy.
 */
#include "AttachmentDownloadTaskDeletedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

AttachmentDownloadTaskDeletedEngineEvent::AttachmentDownloadTaskDeletedEngineEvent(
    const AttachmentDownloadTask &deletedAttachmentDownloadTask)
    : EngineEvent(EngineEventType::AttachmentDownloadTaskDeletedEngineEvent)
    , m_deletedAttachmentDownloadTask(deletedAttachmentDownloadTask)
{ }

QString AttachmentDownloadTaskDeletedEngineEvent::toString() const
{
    // The title comes from this method's own signature through Q_FUNC_INFO, so it follows a rename
    // of the class without a string to edit.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // The task formats itself, so a change to its toString() shows up here too.
    builder.add(QStringLiteral("m_deletedAttachmentDownloadTask.toString()"),
        m_deletedAttachmentDownloadTask.toString());
    return builder.toString();
}
