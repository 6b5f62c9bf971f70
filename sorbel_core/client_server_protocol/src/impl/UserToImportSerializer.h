#pragma once

#include "user/UserToImport.h"

#include <QByteArray>
#include <QList>

namespace client_server_protocol_impl {

// The byte forms of the accounts of a user import: one record is [String user name,
// String password, Int8 status, Bool administrator, ByteArray profile, Int64List member
// rooms, Int64List moderated rooms]; the list has one ByteArray element per record. A null
// record is zero bytes. The record reader logs nothing.
class UserToImportSerializer
{
public:
    static QByteArray toByteArray(const client_server_protocol::UserToImport &userToImport);
    static bool fromByteArray(const QByteArray &bytes, client_server_protocol::UserToImport *out);

    static QByteArray toByteArray(const QList<client_server_protocol::UserToImport> &usersToImport);
    // Refuses bytes that are no argument list and elements that are no ByteArray, like the
    // other collection readers.
    static bool fromByteArray(const QByteArray &bytes, QList<client_server_protocol::UserToImport> *out);
};

} // namespace client_server_protocol_impl
