#pragma once

#include "UserPictureProperties.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QByteArray>

namespace client_server_protocol {

// Uploads the picture of a user. Arguments: [Int32 request id, Int64 user id, ByteArray
// encoded image, ByteArray properties (their content is ignored: the record has no
// fields)]. The image is printed by its size only.
class SetUserPictureRequest : public Request
{
public:
    SetUserPictureRequest();
    SetUserPictureRequest(qint32 requestId, qint64 userId, const QByteArray &userPictureData,
        const UserPictureProperties &userPictureProperties);
    SetUserPictureRequest(const SetUserPictureRequest &other) = default;

    static SetUserPictureRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const QByteArray &userPictureData() const { return m_userPictureData; }
    const UserPictureProperties &userPictureProperties() const { return m_userPictureProperties; }

private:
    qint64 m_userId = 0;
    QByteArray m_userPictureData;
    UserPictureProperties m_userPictureProperties;
};

// Answers a SetUserPictureRequest. Arguments: [Int32 request id, ByteArray error].
class SetUserPictureResponse
    : public ResponseWithoutFields<SetUserPictureResponse, NetworkMessageType::SetUserPictureResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
