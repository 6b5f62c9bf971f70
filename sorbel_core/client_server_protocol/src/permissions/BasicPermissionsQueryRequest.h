#pragma once

#include "core/NetworkMessageType.h"
#include "core/Request.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QString>

namespace client_server_protocol {

// The base of the requests that read one of the server's basic permission records: the
// request id is the whole request. Arguments: [Int32 request id]; further elements are
// ignored. Prints its null flag and its request id under its own class name (the name of its
// type).
template<typename Derived, NetworkMessageType::Value TypeCode>
class BasicPermissionsQueryRequest : public Request
{
public:
    BasicPermissionsQueryRequest()
        : Request(TypeCode)
    { }
    explicit BasicPermissionsQueryRequest(qint32 requestId)
        : Request(TypeCode, requestId)
    { }

    static Derived fromArgs(const ArgList &args)
    {
        qint32 requestId = 0;
        if (!args.getInt32(0, &requestId)) {
            qCritical() << "Wrong args:" << args.toString();
            return Derived();
        }
        return Derived(requestId);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.appendInt32(requestId());
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(type().name(), QString());
        builder.addBool(QStringLiteral("m_isNull"), isNull());
        builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
        return builder.toString();
    }

protected:
    BasicPermissionsQueryRequest(const BasicPermissionsQueryRequest &other) = default;
    BasicPermissionsQueryRequest &operator=(const BasicPermissionsQueryRequest &other) = default;
};

} // namespace client_server_protocol
