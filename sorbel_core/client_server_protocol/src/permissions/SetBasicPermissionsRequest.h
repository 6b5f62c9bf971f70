#pragma once

#include "core/NetworkMessageType.h"
#include "core/Request.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QByteArray>
#include <QDebug>
#include <QLatin1String>
#include <QString>

namespace client_server_protocol {

// The base of the requests that replace one of the server's basic permission records.
// Arguments: [Int32 request id, ByteArray record (Family::Record::toByteArray)]; further
// elements are ignored. Bytes that the record refuses make the request null. Prints its null
// flag and the record, no request id. Family names the record type (Record) and the label of
// its print item (RecordLabel).
template<typename Derived, NetworkMessageType::Value TypeCode, typename Family>
class SetBasicPermissionsRequest : public Request
{
public:
    using Record = typename Family::Record;

    // The null request: request id 0, every item Inherited.
    SetBasicPermissionsRequest()
        : Request(TypeCode)
    { }
    SetBasicPermissionsRequest(qint32 requestId, const Record &permissions)
        : Request(TypeCode, requestId)
        , m_permissions(permissions)
    { }

    static Derived fromArgs(const ArgList &args)
    {
        qint32 requestId = 0;
        QByteArray recordBytes;
        Record permissions;
        if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &recordBytes)
            || !Record::fromByteArray(recordBytes, &permissions)) {
            qCritical() << "Wrong args:" << args.toString();
            return Derived();
        }
        return Derived(requestId, permissions);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.appendInt32(requestId());
        args.appendByteArray(m_permissions.toByteArray());
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(type().name(), QString());
        builder.addBool(QStringLiteral("m_isNull"), isNull());
        builder.add(QLatin1String(Family::RecordLabel), m_permissions.toString());
        return builder.toString();
    }

    const Record &permissions() const { return m_permissions; }

protected:
    SetBasicPermissionsRequest(const SetBasicPermissionsRequest &other) = default;
    SetBasicPermissionsRequest &operator=(const SetBasicPermissionsRequest &other) = default;

private:
    Record m_permissions;
};

} // namespace client_server_protocol
