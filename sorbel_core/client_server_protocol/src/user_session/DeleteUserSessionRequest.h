#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QByteArray>

namespace client_server_protocol {

// Ends the user session with the given session-id hash. Arguments: [Int32 request id,
// ByteArray session-id hash]. A list that does not fit is logged with the reader's error
// text only. The hash prints in hexadecimal.
class DeleteUserSessionRequest : public Request
{
public:
    DeleteUserSessionRequest();
    DeleteUserSessionRequest(qint32 requestId, const QByteArray &userSessionIdHash);
    DeleteUserSessionRequest(const DeleteUserSessionRequest &other) = default;

    static DeleteUserSessionRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QByteArray &userSessionIdHash() const { return m_userSessionIdHash; }

private:
    QByteArray m_userSessionIdHash;
};

// Answers a DeleteUserSessionRequest. Arguments: [Int32 request id, ByteArray error].
class DeleteUserSessionResponse
    : public ResponseWithoutFields<DeleteUserSessionResponse, NetworkMessageType::DeleteUserSessionResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
