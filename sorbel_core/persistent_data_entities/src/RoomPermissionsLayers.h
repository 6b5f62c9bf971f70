#pragma once

#include "RoomPermissions.h"

#include <QList>

// A stack of room permission records, bottom layer first, each with a restricting flag;
// resolved item by item with PermissionStateLayers. Built, filled and resolved within one
// call.
class RoomPermissionsLayers
{
public:
    RoomPermissionsLayers() = default;

    void append(const RoomPermissions &layer, bool restricting);

    // Every item resolved across the layers; every item Inherited for an empty stack.
    RoomPermissions resolve() const;

    qsizetype size() const { return m_layers.size(); }

private:
    QList<RoomPermissions> m_layers;
    QList<bool> m_restrictingFlags;
};
