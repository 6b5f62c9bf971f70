/*
 * Collects whole permission records and resolves them item by item, handing each item's column of
 * states to a PermissionStateLayers.
 */
#include "GlobalPermissionsLayers.h"

#include "PermissionStateLayers.h"

void GlobalPermissionsLayers::append(const GlobalPermissions &layer)
{
    m_layers.append(layer);
}

GlobalPermissions GlobalPermissionsLayers::resolve() const
{
    GlobalPermissions result;
    for (int index = 0; index < GlobalPermissions::ItemCount; ++index) {
        PermissionStateLayers itemLayers;
        for (const GlobalPermissions &layer : m_layers)
            itemLayers.append(layer.item(index), false);
        // For one item, layers Granted, Denied, Inherited from the bottom up give Denied.
        result.item(index) = itemLayers.resolve();
    }
    return result;
}
