#pragma once

#include "RequestHandler.h"
#include "user/create/ImportUsersRequest.h"

#include <QList>
#include <QSet>
#include <QtGlobal>

class Engine;

namespace network_message_processor_impl {

// Creates many accounts with their room memberships, without an engine event for any of them;
// afterwards the users who existed before are told to synchronise their data again. Bad rows
// and bad rooms are logged and skipped; the answer is always success.
//
// The rows are imported a slice per event-loop turn (at most SliceRows rows, and no more than
// TurnBudgetMillis of work), each slice committed before the next begins, so that a large
// import does not hold the main thread; the engine is silenced only while a slice runs. Once
// the last slice is committed, the connected clients of the earlier users get the data-sync
// event (found from the connected users, not from every session), and then the answer.
class ImportUsersRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ImportUsersRequest;
    static constexpr qsizetype SliceRows = 100;
    static constexpr qint64 TurnBudgetMillis = 20;

    explicit ImportUsersRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Creates the accounts and memberships of the rows from first through the engine, row by
    // row, at most SliceRows of them and until the turn's budget is spent (at least one when
    // there is one); the index of the first row not imported. A row without a name or with a
    // name that an account has already (compared exactly, in the row's own letter case) is
    // skipped; a row without a password gets a random one that nobody learns.
    static qsizetype importSlice(const QList<client_server_protocol::UserToImport> &usersToImport,
        qsizetype first, Engine *engine, QSet<qint64> *importedUserIds);
    // The id of the account made for the row; 0 when the row was skipped.
    static qint64 importRow(const client_server_protocol::UserToImport &row, Engine *engine);
    void importForOneTurn();
    void answer();

    RequestType m_request;
    qsizetype m_nextRow = 0;
    // Those accounts' clients (should one log in meanwhile) are not told to synchronise.
    QSet<qint64> m_importedUserIds;
};

} // namespace network_message_processor_impl
