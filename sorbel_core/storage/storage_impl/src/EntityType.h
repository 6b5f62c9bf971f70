#pragma once

#include <QtGlobal>

// The id sequence an entity belongs to. Code 4 is not used; pictures, memberships, tasks,
// server properties and session snapshots take their keys from other entities.
enum class EntityType : quint8 {
    User = 1,
    Room = 2,
    TextMessage = 3,
    Attachment = 5,
    LocalDataItem = 6,
};
