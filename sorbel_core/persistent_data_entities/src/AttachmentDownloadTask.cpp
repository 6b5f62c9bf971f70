/*
 * Builds the download task value and its log text. The three-argument constructor clears the null
 * flag whatever it is given, so a task with id 0 and an empty path still compares unequal to the
 * null task.
 */
#include "AttachmentDownloadTask.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

AttachmentDownloadTask::AttachmentDownloadTask() = default;

AttachmentDownloadTask::AttachmentDownloadTask(
    qint64 attachmentId, const QString &filePathName, const AttachmentDownloadTaskState &state)
    : m_isNull(false)
    , m_attachmentId(attachmentId)
    , m_filePathName(filePathName)
    , m_state(state)
{ }

QString AttachmentDownloadTask::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("AttachmentDownloadTask::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(QStringLiteral("m_filePathName"), m_filePathName);
    // A state outside the enumeration appears here as its decimal number, and name() logs it as a
    // side effect.
    builder.add(QStringLiteral("m_state.name()"), m_state.name());
    return builder.toString();
}
