/*
 * Keeps attachments in a single list ordered by id. The constructor sets up the order, and later
 * insertions go through the sorted-list helper with the same key function, so lookups can count on
 * a sorted list with one element per id.
 */
#include "AttachmentSet.h"

#include "SortedEntityList.h"

#include <QStringList>

namespace {

qint64 attachmentKeyOf(const Attachment &attachment)
{
    return attachment.attachmentId();
}

} // namespace

AttachmentSet::AttachmentSet(const QList<Attachment> &attachments)
    : m_attachments(attachments)
{
    sorted_entity_list::sortAndKeepOnePerKey(&m_attachments, attachmentKeyOf);
}

void AttachmentSet::insert(const Attachment &attachment)
{
    sorted_entity_list::insertOrReplace(&m_attachments, attachment, attachmentKeyOf);
}

void AttachmentSet::insertAll(const AttachmentSet &other)
{
    // For an id present in both sets the element of other wins: {1, 2} plus {2, 3} gives {1, 2, 3}
    // with 2 taken from other.
    for (const Attachment &attachment : other.m_attachments)
        insert(attachment);
}

Attachment AttachmentSet::attachmentByAttachmentId(qint64 attachmentId) const
{
    const qsizetype index = sorted_entity_list::indexOf(m_attachments, attachmentId, attachmentKeyOf);
    // A negative index means that no element has the id.
    return index < 0 ? Attachment() : m_attachments.at(index);
}

FlatSet<qint64> AttachmentSet::attachmentIds() const
{
    QList<qint64> ids;
    ids.reserve(m_attachments.size());
    for (const Attachment &attachment : m_attachments)
        ids.append(attachment.attachmentId());
    return FlatSet<qint64>(ids);
}

QString AttachmentSet::toString() const
{
    QStringList texts;
    texts.reserve(m_attachments.size());
    for (const Attachment &attachment : m_attachments)
        texts.append(attachment.toString());
    return QStringLiteral("AttachmentSet[") + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
