#include "PermissionStateLayers.h"

void PermissionStateLayers::append(const PermissionState &state, bool restricting)
{
    m_states.append(state);
    m_restrictingFlags.append(restricting);
    if (m_states.size() == 1)
        return;
    if (!allowedStates().contains(state))
        m_states.last() = PermissionState::Inherited;
}

PermissionState PermissionStateLayers::resolve() const
{
    PermissionState value = PermissionState::Inherited;
    for (const PermissionState &layerState : m_states)
        value = value.overlaidWith(layerState);
    return value;
}

QList<PermissionState> PermissionStateLayers::allowedStates() const
{
    const qsizetype top = m_states.size() - 1;
    Q_ASSERT(top >= 1);
    bool isGrantedAllowed = !m_restrictingFlags.at(top);
    if (m_restrictingFlags.at(top - 1)) {
        // The ceiling leaves out both the top layer and the restricting layer beneath it;
        // when that restricting layer is the bottom one, its own state is the ceiling.
        PermissionState ceiling = m_states.at(0);
        for (qsizetype index = 1; index <= top - 2; ++index)
            ceiling = ceiling.overlaidWith(m_states.at(index));
        if (ceiling == PermissionState::Denied)
            isGrantedAllowed = false;
    }
    QList<PermissionState> allowed;
    for (const PermissionState &state : PermissionState::allValues()) {
        if (state != PermissionState::Granted || isGrantedAllowed)
            allowed.append(state);
    }
    return allowed;
}
