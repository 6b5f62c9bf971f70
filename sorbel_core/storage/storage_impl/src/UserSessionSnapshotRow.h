#pragma once

#include "UserSessionSnapshot.h"

#include <QtGlobal>

// One stored snapshot with the row id that orders the table: the rows can be walked in pages
// by their row ids, and a row written later has a larger one.
struct UserSessionSnapshotRow
{
    qint64 rowId = 0;
    UserSessionSnapshot snapshot;
};
