#pragma once

#include "core/Response.h"

#include <QByteArray>

namespace client_server_protocol {

// Answers a RenewWebApiAccessTokenRequest, in the short response form (no error element):
// [Int32 request id, ByteArray access token]; an empty token is the failure reply. The
// token never appears in a log line.
class RenewWebApiAccessTokenResponse : public Response
{
public:
    RenewWebApiAccessTokenResponse();
    RenewWebApiAccessTokenResponse(qint32 requestId, const QByteArray &webApiAccessToken);
    // The failure reply: an empty token; the error is kept in memory only (the wire form has
    // no error element).
    RenewWebApiAccessTokenResponse(qint32 requestId, const ResponseError &error);
    RenewWebApiAccessTokenResponse(const RenewWebApiAccessTokenResponse &other) = default;

    static RenewWebApiAccessTokenResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QByteArray &webApiAccessToken() const { return m_webApiAccessToken; }

private:
    QByteArray m_webApiAccessToken;
};

} // namespace client_server_protocol
