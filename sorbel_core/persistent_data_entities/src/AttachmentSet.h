#pragma once

#include "Attachment.h"
#include "FlatSet.h"

#include <QList>
#include <QString>

// Attachments sorted ascending by id, at most one per id.
class AttachmentSet
{
public:
    using const_iterator = QList<Attachment>::const_iterator;

    AttachmentSet() = default;
    // The list's attachments sorted by id, one per id.
    explicit AttachmentSet(const QList<Attachment> &attachments);

    // Inserts the attachment, replacing the attachment with the same id.
    void insert(const Attachment &attachment);
    // insert of every element of other, in other's order.
    void insertAll(const AttachmentSet &other);
    // The attachment with the id, or the null attachment.
    Attachment attachmentByAttachmentId(qint64 attachmentId) const;
    FlatSet<qint64> attachmentIds() const;

    qsizetype size() const { return m_attachments.size(); }
    bool isEmpty() const { return m_attachments.isEmpty(); }
    const Attachment &at(qsizetype index) const { return m_attachments.at(index); }
    const_iterator begin() const { return m_attachments.cbegin(); }
    const_iterator end() const { return m_attachments.cend(); }
    const QList<Attachment> &attachments() const { return m_attachments; }

    // AttachmentSet[<attachment>, <attachment>]
    QString toString() const;

    friend bool operator==(const AttachmentSet &a, const AttachmentSet &b)
    {
        return a.m_attachments == b.m_attachments;
    }
    friend bool operator!=(const AttachmentSet &a, const AttachmentSet &b) { return !(a == b); }

private:
    QList<Attachment> m_attachments;
};
