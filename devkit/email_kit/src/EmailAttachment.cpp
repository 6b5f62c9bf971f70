/*
 * Builds an attachment, deciding once, in the constructor, whether it is null, and describes it
 * for the log.
 */
#include "EmailAttachment.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

EmailAttachment::EmailAttachment() = default;

EmailAttachment::EmailAttachment(const QByteArray &data, const QString &fileName, const QString &contentType)
{
    // Leaving here keeps the default member values, so even a given content type is dropped and
    // such an attachment equals a default one.
    if (data.isEmpty() || fileName.isEmpty()) {
        return;
    }
    m_isNull = false;
    m_contentType = contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType;
    m_fileName = fileName;
    m_data = data;
}

QString EmailAttachment::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_contentType"), m_contentType);
    builder.add(QStringLiteral("m_fileName"), m_fileName);
    // The bytes themselves stay out of the log, whatever their size.
    builder.add(QStringLiteral("m_data.size()"), QString::number(m_data.size()));
    return builder.toString();
}
