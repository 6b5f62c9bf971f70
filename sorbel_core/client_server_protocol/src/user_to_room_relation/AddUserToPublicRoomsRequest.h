#pragma once

#include "FlatSet.h"
#include "core/Request.h"

namespace client_server_protocol {

// Adds a user to several public rooms at once. Arguments: [Int32 request id, Int64 user id,
// Int64List room ids]; a decoded request holds the ids ascending without duplicates. Its
// print form carries no request id. Answered by AddUserToPublicRoomsResponse.
class AddUserToPublicRoomsRequest : public Request
{
public:
    AddUserToPublicRoomsRequest();
    AddUserToPublicRoomsRequest(qint32 requestId, qint64 userId, const FlatSet<qint64> &roomIds);
    AddUserToPublicRoomsRequest(const AddUserToPublicRoomsRequest &other) = default;

    static AddUserToPublicRoomsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const FlatSet<qint64> &roomIds() const { return m_roomIds; }

private:
    qint64 m_userId = 0;
    FlatSet<qint64> m_roomIds;
};

} // namespace client_server_protocol
