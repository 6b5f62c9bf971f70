#pragma once

#include "FlatSet.h"
#include "core/Request.h"

namespace client_server_protocol {

// Asks for the users with the given ids. Arguments: [Int32 request id, Int64List user ids];
// the ids are read as an ascending set without repeats.
class UsersByUserIdsRequest : public Request
{
public:
    UsersByUserIdsRequest();
    UsersByUserIdsRequest(qint32 requestId, const FlatSet<qint64> &userIds);
    UsersByUserIdsRequest(const UsersByUserIdsRequest &other) = default;

    static UsersByUserIdsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const FlatSet<qint64> &userIds() const { return m_userIds; }

private:
    FlatSet<qint64> m_userIds;
};

} // namespace client_server_protocol
