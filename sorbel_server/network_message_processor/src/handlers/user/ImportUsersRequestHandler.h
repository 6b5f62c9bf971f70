#pragma once

#include "RequestHandler.h"
#include "user/create/ImportUsersRequest.h"

#include <QList>

class Engine;

namespace network_message_processor_impl {

// Creates many accounts with their room memberships at once, without an engine event for any of
// them; afterwards the users who existed before are told to synchronise their data again.
// Bad rows and bad rooms are logged and skipped; the answer is always success.
class ImportUsersRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ImportUsersRequest;

    explicit ImportUsersRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

    // Creates the rows' accounts and memberships through the engine, row by row. A row without
    // a name or with a name that an account has already (compared exactly, in the row's own
    // letter case) is skipped; a row without a password gets a random one that nobody learns.
    static void doImport(const QList<client_server_protocol::UserToImport> &usersToImport, Engine *engine);

private:
    static void importRow(const client_server_protocol::UserToImport &row, Engine *engine);

    RequestType m_request;
};

} // namespace network_message_processor_impl
