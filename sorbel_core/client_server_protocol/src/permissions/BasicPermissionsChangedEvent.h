#pragma once

#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QByteArray>
#include <QDebug>
#include <QLatin1String>
#include <QString>

namespace client_server_protocol {

// The base of the events that the server sends after one of its basic permission records
// changed, with the whole current record. Arguments: [ByteArray record
// (Family::Record::toByteArray)]. Prints the record alone, without a null flag, so that a
// null event prints its all-Inherited record. Family names the record type (Record) and the
// label of its print item (RecordLabel).
template<typename Derived, NetworkMessageType::Value TypeCode, typename Family>
class BasicPermissionsChangedEvent : public NetworkMessage
{
public:
    using Record = typename Family::Record;

    // The null event: every item Inherited.
    BasicPermissionsChangedEvent()
        : NetworkMessage(TypeCode, true)
    { }
    explicit BasicPermissionsChangedEvent(const Record &permissions)
        : NetworkMessage(TypeCode, false)
        , m_permissions(permissions)
    { }

    static Derived fromArgs(const ArgList &args)
    {
        QByteArray recordBytes;
        Record permissions;
        if (!args.getByteArray(0, &recordBytes) || !Record::fromByteArray(recordBytes, &permissions)) {
            qCritical() << "Wrong args:" << args.toString();
            return Derived();
        }
        return Derived(permissions);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.appendByteArray(m_permissions.toByteArray());
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(type().name(), QString());
        builder.add(QLatin1String(Family::RecordLabel), m_permissions.toString());
        return builder.toString();
    }

    const Record &permissions() const { return m_permissions; }

protected:
    BasicPermissionsChangedEvent(const BasicPermissionsChangedEvent &other) = default;
    BasicPermissionsChangedEvent &operator=(const BasicPermissionsChangedEvent &other) = default;

private:
    Record m_permissions;
};

} // namespace client_server_protocol
