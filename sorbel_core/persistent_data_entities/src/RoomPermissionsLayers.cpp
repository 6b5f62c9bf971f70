/*
 * Keeps records and flags in two parallel lists and resolves each permission item on its own.
 */
#include "RoomPermissionsLayers.h"

#include "PermissionStateLayers.h"

void RoomPermissionsLayers::append(const RoomPermissions &layer, bool restricting)
{
    m_layers.append(layer);
    m_restrictingFlags.append(restricting);
}

RoomPermissions RoomPermissionsLayers::resolve() const
{
    RoomPermissions result;
    for (int index = 0; index < RoomPermissions::ItemCount; ++index) {
        // A fresh stack per item, filled bottom layer first because PermissionStateLayers checks
        // each new state against those beneath.
        PermissionStateLayers itemLayers;
        for (qsizetype layer = 0; layer < m_layers.size(); ++layer)
            itemLayers.append(m_layers.at(layer).item(index), m_restrictingFlags.at(layer));
        result.item(index) = itemLayers.resolve();
    }
    return result;
}
