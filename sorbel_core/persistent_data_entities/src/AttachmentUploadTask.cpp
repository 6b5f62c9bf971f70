/*
 * Builds the upload task value and its log text. Null is a separate flag and is not derived from
 * the id or the path, so the three-argument constructor always gives a task that is not null.
 */
#include "AttachmentUploadTask.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

AttachmentUploadTask::AttachmentUploadTask() = default;

AttachmentUploadTask::AttachmentUploadTask(
    qint64 attachmentId, const QString &filePathName, const AttachmentUploadTaskState &state)
    : m_isNull(false)
    , m_attachmentId(attachmentId)
    , m_filePathName(filePathName)
    , m_state(state)
{ }

QString AttachmentUploadTask::toString() const
{
    // The class name is cut out of this literal, so the literal has to follow a renaming of the
    // class.
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("AttachmentUploadTask::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(QStringLiteral("m_filePathName"), m_filePathName);
    builder.add(QStringLiteral("m_state.name()"), m_state.name());
    return builder.toString();
}
