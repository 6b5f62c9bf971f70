#pragma once

#include <QtGlobal>

#include <limits>

// Where a read of one user's rows newest first stands (by last access, then by row id, both
// descending): the key of the last row read, and whether no row is left after it. The default
// stands before the newest row.
struct UserSessionSnapshotNewestFirstPosition
{
    qint64 lastAccessedByClientUtcMillis = std::numeric_limits<qint64>::max();
    qint64 rowId = std::numeric_limits<qint64>::max();
    bool isAtEnd = false;
};
