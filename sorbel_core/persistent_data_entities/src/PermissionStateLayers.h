#pragma once

#include "PermissionState.h"

#include <QList>

// A stack of the states of one permission item at several levels, bottom layer first. The
// topmost layer that is not Inherited decides. A restricting layer can only take away: it
// never holds Granted, and a layer directly above it may grant only where the layers beneath
// the restricting one do not deny.
class PermissionStateLayers
{
public:
    PermissionStateLayers() = default;

    // Pushes state as the new top layer. Above the bottom layer a Granted that the layers
    // beneath do not allow is stored as Inherited.
    void append(const PermissionState &state, bool restricting);

    // The state of the topmost layer that is not Inherited; Inherited when there is none.
    PermissionState resolve() const;

    qsizetype size() const { return m_states.size(); }
    const QList<PermissionState> &states() const { return m_states; }

private:
    // The states that the top layer may hold; asked only with two layers or more.
    QList<PermissionState> allowedStates() const;

    QList<PermissionState> m_states;
    QList<bool> m_restrictingFlags;
};
