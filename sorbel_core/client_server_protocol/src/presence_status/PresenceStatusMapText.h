#pragma once

#include "PresenceStatus.h"

#include <QMap>
#include <QString>
#include <QtGlobal>

namespace client_server_protocol {

// The print value of a presence map: "{12:Available, 15:Away}", by ascending user id.
class PresenceStatusMapText
{
public:
    static QString toString(const QMap<qint64, PresenceStatus> &presenceStatuses);
};

} // namespace client_server_protocol
