#pragma once

#include "core/NetworkMessageType.h"
#include "core/Request.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QLatin1String>
#include <QString>

namespace client_server_protocol_impl {

// Where the flag of a RoomIdAndFlagRequest is read from a received list.
enum class FlagElement {
    // Element 2 must be a Bool.
    Required,
    // Element 2 is read, and must then be a Bool, only when the list has exactly three
    // elements; a list of two, or of four or more, leaves the flag false.
    ReadOnlyInListOfThree,
};

} // namespace client_server_protocol_impl

namespace client_server_protocol {

// The base of the requests that set one flag of a room or of the sender's membership in a
// room. Arguments: [Int32 request id, Int64 room id, Bool flag]; the flag is always written.
// The print form shows the room id and the flag under Derived::FlagLabel, and no request id.
//
//     class SetRoomPinnedRequest : public RoomIdAndFlagRequest<SetRoomPinnedRequest,
//                                      NetworkMessageType::SetRoomPinnedRequest, FlagElement::...>
//     {
//     public:
//         static constexpr QLatin1String FlagLabel {"m_isRoomPinned"};
//         using RoomIdAndFlagRequest::RoomIdAndFlagRequest;
//         bool isRoomPinned() const { return flag(); }
//     };
template<typename Derived, NetworkMessageType::Value TypeCode,
    client_server_protocol_impl::FlagElement Element>
class RoomIdAndFlagRequest : public Request
{
public:
    // The null request: request id 0, room id 0, flag false.
    RoomIdAndFlagRequest()
        : Request(TypeCode)
    { }
    RoomIdAndFlagRequest(qint32 requestId, qint64 roomId, bool flag)
        : Request(TypeCode, requestId)
        , m_roomId(roomId)
        , m_flag(flag)
    { }

    static Derived fromArgs(const ArgList &args)
    {
        qint32 requestId = 0;
        qint64 roomId = 0;
        bool flag = false;
        bool fits = args.getInt32(0, &requestId) && args.getInt64(1, &roomId);
        if (fits
            && (Element == client_server_protocol_impl::FlagElement::Required
                || args.size() == FlagListSize)) {
            fits = args.getBool(2, &flag);
        }
        if (!fits) {
            qCritical() << "Wrong args:" << args.toString();
            return Derived();
        }
        return Derived(requestId, roomId, flag);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.appendInt32(requestId());
        args.appendInt64(m_roomId);
        args.appendBool(m_flag);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(type().name(), QString());
        builder.addBool(QStringLiteral("m_isNull"), isNull());
        builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
        builder.addBool(QString(Derived::FlagLabel), m_flag);
        return builder.toString();
    }

    qint64 roomId() const { return m_roomId; }

protected:
    RoomIdAndFlagRequest(const RoomIdAndFlagRequest &other) = default;
    RoomIdAndFlagRequest &operator=(const RoomIdAndFlagRequest &other) = default;

    bool flag() const { return m_flag; }

private:
    static constexpr qsizetype FlagListSize = 3;

    qint64 m_roomId = 0;
    bool m_flag = false;
};

} // namespace client_server_protocol
