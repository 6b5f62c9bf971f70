#pragma once

#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QByteArray>
#include <QDebug>
#include <QLatin1String>
#include <QString>

namespace client_server_protocol {

// The base of the responses that carry one of the server's basic permission records.
// Arguments: [Int32 request id, ByteArray record (Family::Record::toByteArray)]; there is no
// error element, so the response always carries a record and its error is always no error.
// Family names the record type (Record) and the label of its print item (RecordLabel).
template<typename Derived, NetworkMessageType::Value TypeCode, typename Family>
class BasicPermissionsQueryResponse : public Response
{
public:
    using Record = typename Family::Record;

    // The null response: request id 0, every item Inherited.
    BasicPermissionsQueryResponse()
        : Response(TypeCode)
    { }
    BasicPermissionsQueryResponse(qint32 requestId, const Record &permissions)
        : Response(TypeCode, requestId, ResponseError())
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
        ToStringBuilder builder(type().name(), Response::toString());
        builder.add(QLatin1String(Family::RecordLabel), m_permissions.toString());
        return builder.toString();
    }

    const Record &permissions() const { return m_permissions; }

protected:
    BasicPermissionsQueryResponse(const BasicPermissionsQueryResponse &other) = default;
    BasicPermissionsQueryResponse &operator=(const BasicPermissionsQueryResponse &other) = default;

private:
    Record m_permissions;
};

} // namespace client_server_protocol
