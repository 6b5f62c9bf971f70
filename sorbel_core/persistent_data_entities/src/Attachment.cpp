/*
 * Builds, compares and prints attachment records. Equality is built on the key comparison, which
 * can also be used alone to tell whether two records stand for the same row although their other
 * fields differ.
 */
#include "Attachment.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// Clears the null mark whatever the arguments are, so a record built from zeros and empty values
// is still not null.
Attachment::Attachment(qint64 attachmentId, qint64 textMessageId, qint64 roomId,
    const AttachmentState &attachmentState, const QString &fileName, qint64 fileSize,
    const QByteArray &fileChecksum, const AttachmentProperties &properties, qint64 createdUtcMillis,
    qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_attachmentId(attachmentId)
    , m_textMessageId(textMessageId)
    , m_roomId(roomId)
    , m_attachmentState(attachmentState)
    , m_fileName(fileName)
    , m_fileSize(fileSize)
    , m_fileChecksum(fileChecksum)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{ }

bool Attachment::hasSameDatabaseKeys(const Attachment &other) const
{
    return m_attachmentId == other.m_attachmentId && m_textMessageId == other.m_textMessageId
        && m_roomId == other.m_roomId;
}

QString Attachment::toString() const
{
    // Q_FUNC_INFO describes the function it stands in, so it has to be expanded here for the class
    // name to be cut out of it.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_isNull", m_isNull);
    builder.add("m_attachmentId", QString::number(m_attachmentId));
    builder.add("m_textMessageId", QString::number(m_textMessageId));
    builder.add("m_roomId", QString::number(m_roomId));
    builder.add("m_attachmentState.name()", m_attachmentState.name());
    builder.add("m_fileName", m_fileName);
    builder.add("m_fileSize", QString::number(m_fileSize));
    // The checksum is raw bytes, not text, and is therefore printed as hex.
    builder.addHex("QString(m_fileChecksum.toHex())", m_fileChecksum);
    builder.add("m_properties.toString()", m_properties.toString());
    builder.add("m_createdUtcMillis", QString::number(m_createdUtcMillis));
    builder.add("m_lastModifiedUtcMillis", QString::number(m_lastModifiedUtcMillis));
    return builder.toString();
}

bool operator==(const Attachment &a, const Attachment &b)
{
    // The null mark counts too: a default-constructed attachment differs from one built with the
    // same zero and empty values.
    return a.m_isNull == b.m_isNull && a.hasSameDatabaseKeys(b) && a.m_attachmentState == b.m_attachmentState
        && a.m_fileName == b.m_fileName && a.m_fileSize == b.m_fileSize
        && a.m_fileChecksum == b.m_fileChecksum && a.m_properties == b.m_properties
        && a.m_createdUtcMillis == b.m_createdUtcMillis
        && a.m_lastModifiedUtcMillis == b.m_lastModifiedUtcMillis;
}
