#pragma once

#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QByteArray>
#include <QDebug>
#include <QString>

namespace client_server_protocol {

// The base of the responses without members of their own. Arguments: [Int32 request id,
// ByteArray error], read in sequence; the error bytes are parsed by
// ResponseError::fromByteArray, which never fails. The print form is the response part
// alone, under the class's own name (which is the name of its type).
//
// A response of this kind is one short class beside its request:
//
//     class SetIssueTypeResponse
//         : public ResponseWithoutFields<SetIssueTypeResponse, NetworkMessageType::SetIssueTypeResponse>
//     {
//     public:
//         using ResponseWithoutFields::ResponseWithoutFields;
//     };
template<typename Derived, NetworkMessageType::Value TypeCode> class ResponseWithoutFields : public Response
{
public:
    // The null response: request id 0, no error.
    ResponseWithoutFields()
        : Response(TypeCode)
    { }
    // A reply; a successful one passes the default ResponseError.
    ResponseWithoutFields(qint32 requestId, const ResponseError &error)
        : Response(TypeCode, requestId, error)
    { }

    static Derived fromArgs(const ArgList &args)
    {
        ArgReader reader(args);
        const qint32 requestId = reader.readInt32();
        const QByteArray errorBytes = reader.readByteArray();
        if (reader.hasError()) {
            qCritical() << "Wrong args:" << args.toString();
            return Derived();
        }
        return Derived(requestId, ResponseError::fromByteArray(errorBytes));
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.appendInt32(requestId());
        args.appendByteArray(error().toByteArray());
        return args;
    }

    QString toString() const override
    {
        const ToStringBuilder builder(type().name(), Response::toString());
        return builder.toString();
    }

protected:
    ResponseWithoutFields(const ResponseWithoutFields &other) = default;
    ResponseWithoutFields &operator=(const ResponseWithoutFields &other) = default;
};

} // namespace client_server_protocol
