#pragma once

#include "core/NetworkMessageType.h"
#include "core/Request.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QString>

namespace client_server_protocol {

// The base of the requests that carry nothing but their request id. Arguments: [Int32
// request id], read by position; elements after it are ignored. The print form is the null
// item and the request id under the class's own name (which is the name of its type).
//
//     class PingScoresRequest
//         : public RequestWithoutFields<PingScoresRequest, NetworkMessageType::PingScoresRequest>
//     {
//     public:
//         using RequestWithoutFields::RequestWithoutFields;
//     };
template<typename Derived, NetworkMessageType::Value TypeCode> class RequestWithoutFields : public Request
{
public:
    // The null request: request id 0.
    RequestWithoutFields()
        : Request(TypeCode)
    { }
    explicit RequestWithoutFields(qint32 requestId)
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
    RequestWithoutFields(const RequestWithoutFields &other) = default;
    RequestWithoutFields &operator=(const RequestWithoutFields &other) = default;
};

} // namespace client_server_protocol
