#pragma once

#include "GlobalPermissions.h"

#include <QList>

// A stack of global permission records, bottom layer first; no layer restricts, so each
// item resolves to the topmost value that is not Inherited.
class GlobalPermissionsLayers
{
public:
    GlobalPermissionsLayers() = default;

    void append(const GlobalPermissions &layer);

    // Every item resolved across the layers; every item Inherited for an empty stack.
    GlobalPermissions resolve() const;

    qsizetype size() const { return m_layers.size(); }

private:
    QList<GlobalPermissions> m_layers;
};
