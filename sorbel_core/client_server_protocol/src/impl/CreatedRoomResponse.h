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

namespace client_server_protocol_impl {

// Whether a received list must hold the id of the created room.
enum class CreatedRoomIdElement {
    Required,
    // A list without it, or with another element type in its place, reads as the id -1.
    Optional,
};

} // namespace client_server_protocol_impl

namespace client_server_protocol {

// The base of the responses that answer the creation of a room with its id, or with an
// error and the id -1. Arguments: [Int32 request id, ByteArray error, Int64 created room
// id], read in sequence; the id is always written. The print form is the response part and
// "m_createdRoomId".
template<typename Derived, NetworkMessageType::Value TypeCode,
    client_server_protocol_impl::CreatedRoomIdElement Element>
class CreatedRoomResponse : public Response
{
public:
    // The null response: request id 0, no error, id -1.
    CreatedRoomResponse()
        : Response(TypeCode)
    { }
    // The failure reply (also the one the error-response factory builds): id -1.
    CreatedRoomResponse(qint32 requestId, const ResponseError &error)
        : Response(TypeCode, requestId, error)
    { }
    // The success reply.
    CreatedRoomResponse(qint32 requestId, qint64 createdRoomId)
        : Response(TypeCode, requestId, ResponseError())
        , m_createdRoomId(createdRoomId)
    { }

    static Derived fromArgs(const ArgList &args)
    {
        ArgReader reader(args);
        const qint32 requestId = reader.readInt32();
        const QByteArray errorBytes = reader.readByteArray();
        qint64 createdRoomId = -1;
        if (Element == client_server_protocol_impl::CreatedRoomIdElement::Required) {
            createdRoomId = reader.readInt64();
        }
        if (reader.hasError()) {
            qCritical() << "Wrong args:" << args.toString();
            return Derived();
        }
        if (Element == client_server_protocol_impl::CreatedRoomIdElement::Optional) {
            qint64 presentId = 0;
            if (args.getInt64(2, &presentId)) {
                createdRoomId = presentId;
            }
        }
        Derived response(requestId, ResponseError::fromByteArray(errorBytes));
        static_cast<CreatedRoomResponse &>(response).m_createdRoomId = createdRoomId;
        return response;
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.appendInt32(requestId());
        args.appendByteArray(error().toByteArray());
        args.appendInt64(m_createdRoomId);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(type().name(), Response::toString());
        builder.add(QStringLiteral("m_createdRoomId"), QString::number(m_createdRoomId));
        return builder.toString();
    }

    // -1 when the response carries no id.
    qint64 createdRoomId() const { return m_createdRoomId; }

protected:
    CreatedRoomResponse(const CreatedRoomResponse &other) = default;
    CreatedRoomResponse &operator=(const CreatedRoomResponse &other) = default;

private:
    qint64 m_createdRoomId = -1;
};

} // namespace client_server_protocol
