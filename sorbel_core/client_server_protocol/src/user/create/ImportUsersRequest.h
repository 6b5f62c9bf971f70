#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"
#include "user/UserToImport.h"

#include <QList>

namespace client_server_protocol {

// Creates many accounts at once. Arguments: [Int32 request id, ByteArray records (the
// UserToImport list form)]. The records carry plain-text passwords: the print form shows
// only their number, and the "Wrong args:" line the list's length.
class ImportUsersRequest : public Request
{
public:
    ImportUsersRequest();
    ImportUsersRequest(qint32 requestId, const QList<UserToImport> &usersToImport);
    ImportUsersRequest(const ImportUsersRequest &other) = default;

    static ImportUsersRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QList<UserToImport> &usersToImport() const { return m_usersToImport; }

private:
    QList<UserToImport> m_usersToImport;
};

// Answers an ImportUsersRequest. Arguments: [Int32 request id, ByteArray error].
class ImportUsersResponse
    : public ResponseWithoutFields<ImportUsersResponse, NetworkMessageType::ImportUsersResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
