#pragma once

#include "UserProperties.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Replaces a user's profile fields. Arguments: [Int32 request id, Int64 user id, ByteArray
// profile (UserProperties form)]. Profile bytes that do not read give the default profile;
// the request stays valid.
class SetUserProfileFieldsRequest : public Request
{
public:
    SetUserProfileFieldsRequest();
    SetUserProfileFieldsRequest(qint32 requestId, qint64 userId, const UserProperties &userProfileFields);
    SetUserProfileFieldsRequest(const SetUserProfileFieldsRequest &other) = default;

    static SetUserProfileFieldsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const UserProperties &userProfileFields() const { return m_userProfileFields; }

private:
    qint64 m_userId = 0;
    UserProperties m_userProfileFields;
};

// Answers a SetUserProfileFieldsRequest. Arguments: [Int32 request id, ByteArray error].
class SetUserProfileFieldsResponse : public ResponseWithoutFields<SetUserProfileFieldsResponse,
                                         NetworkMessageType::SetUserProfileFieldsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
