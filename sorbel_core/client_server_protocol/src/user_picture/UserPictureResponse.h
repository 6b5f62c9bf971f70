#pragma once

#include "UserPicture.h"
#include "core/Response.h"

#include <QString>

namespace client_server_protocol {

// Answers a UserPictureRequest, in the short response form (no error element): [Int32
// request id, Int8 status, Int64 user id, ByteArray picture (picture form; empty for the
// null picture)]. The picture travels only with CreatedOrUpdated; its image bytes are
// never printed.
class UserPictureResponse : public Response
{
public:
    enum class Status : qint8 {
        // The user has no picture.
        StatusNotFound = 0,
        // The client's copy is current.
        StatusNotModified = 1,
        // The picture is attached.
        CreatedOrUpdated = 2,
    };

    UserPictureResponse();
    UserPictureResponse(qint32 requestId, Status status, qint64 userId, const UserPicture &userPicture);
    UserPictureResponse(const UserPictureResponse &other) = default;

    // 0, 1 and 2 give their status; any other number is logged and gives StatusNotModified.
    static Status castToStatus(int statusValue);
    // The status's name; a value outside the enumeration is logged and given in decimal.
    static QString displayName(Status status);

    static UserPictureResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    Status status() const { return m_status; }
    qint64 userId() const { return m_userId; }
    const UserPicture &userPicture() const { return m_userPicture; }

private:
    Status m_status = Status::StatusNotFound;
    qint64 m_userId = 0;
    UserPicture m_userPicture;
};

} // namespace client_server_protocol
