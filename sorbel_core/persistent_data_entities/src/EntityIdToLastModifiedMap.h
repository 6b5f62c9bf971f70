#pragma once

#include "EntityIdRange.h"
#include "EntityPageList.h"
#include "FlatSet.h"

#include <QMap>
#include <QString>

// Entity id -> last-modification time (UTC milliseconds), ascending by id. The text messages
// and the attachments of a room each have one; cut into checksummed pages it is the basis of
// chat-history synchronisation, so the bytes that enter each page checksum are fixed.
class EntityIdToLastModifiedMap : public QMap<qint64, qint64>
{
public:
    using QMap<qint64, qint64>::QMap;

    EntityIdToLastModifiedMap() = default;
    EntityIdToLastModifiedMap(const QMap<qint64, qint64> &map)
        : QMap<qint64, qint64>(map)
    { }

    // The ids of all entries, ascending.
    FlatSet<qint64> entityIds() const;

    // The entries whose id lies in the inclusive range; the null flag is not consulted. A
    // range whose first id is above its last id selects nothing.
    EntityIdToLastModifiedMap subMap(const EntityIdRange &range) const;

    // Cuts the map, in ascending id order, into pages of pageSize entries (the last one may be
    // shorter; a pageSize below 1 gives one entry per page). A page's checksum is the SHA-1 of
    // its entries, each fed as the id and then the time, 8 bytes little-endian each.
    EntityPageList toEntityPages(qsizetype pageSize) const;

    // EntityIdToLastModifiedMap[1:1000, 2:1005]
    QString toString() const;
};
