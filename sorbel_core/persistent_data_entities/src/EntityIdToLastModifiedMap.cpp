/*
 * Selects, pages and prints id-to-time entries, relying on QMap's ascending key order. That order
 * fixes both the page boundaries and the bytes hashed, so equal maps cut with the same page size
 * give equal pages.
 */
#include "EntityIdToLastModifiedMap.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QtEndian>

FlatSet<qint64> EntityIdToLastModifiedMap::entityIds() const
{
    return FlatSet<qint64>(keys());
}

EntityIdToLastModifiedMap EntityIdToLastModifiedMap::subMap(const EntityIdRange &range) const
{
    EntityIdToLastModifiedMap result;
    // Needed for the loop below: for 17..5 the start could lie beyond the end, and the iterator
    // would never meet it.
    if (range.firstEntityId() > range.lastEntityId())
        return result;
    // Points just past the last id, which makes the range inclusive: 2..4 on ids 1, 2, 4, 7
    // selects 2 and 4.
    const auto end = upperBound(range.lastEntityId());
    for (auto it = lowerBound(range.firstEntityId()); it != end; ++it)
        result.insert(result.cend(), it.key(), it.value());
    return result;
}

EntityPageList EntityIdToLastModifiedMap::toEntityPages(qsizetype pageSize) const
{
    EntityPageList pages;
    // With 0 entries per page the inner loop would not advance and the outer one would never end.
    const qsizetype entriesPerPage = qMax<qsizetype>(pageSize, 1);
    auto it = cbegin();
    while (it != cend()) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        const qint64 firstEntityId = it.key();
        qint64 lastEntityId = firstEntityId;
        // Advances the outer loop's iterator, so five entries with a page size of 2 give pages of
        // 2, 2 and 1.
        for (qsizetype count = 0; count < entriesPerPage && it != cend(); ++count, ++it) {
            char entry[16];
            // A fixed byte order keeps the checksum the same on every platform.
            qToLittleEndian<qint64>(it.key(), entry);
            qToLittleEndian<qint64>(it.value(), entry + 8);
            hash.addData(QByteArrayView(entry, sizeof(entry)));
            lastEntityId = it.key();
        }
        pages.append(EntityPage(firstEntityId, lastEntityId, hash.result()));
    }
    return pages;
}

QString EntityIdToLastModifiedMap::toString() const
{
    QStringList entryTexts;
    entryTexts.reserve(size());
    for (auto it = cbegin(); it != cend(); ++it)
        entryTexts.append(QString::number(it.key()) + QLatin1Char(':') + QString::number(it.value()));
    return QStringLiteral("EntityIdToLastModifiedMap[") + entryTexts.join(QStringLiteral(", "))
        + QStringLiteral("]");
}
