#pragma once

#include "user/UserToImport.h"

#include <QByteArray>
#include <QList>

namespace client_server_protocol_impl {

// The byte forms of the accounts of a user import: one record is [String user name,
// String password, Int8 status, Bool administrator, ByteArray profile, Int64List member
// rooms, Int64List moderated rooms]; the list has one ByteArray element per record. A null
// record is zero bytes. The record reader logs nothing; it refuses a profile beyond the
// bounds below.
class UserToImportSerializer
{
public:
    // The most records one import may carry. Each record becomes an account record of some
    // hundred bytes and a few allocations whatever its size on the wire (five bytes for a null
    // one), so the list is bounded by its count as well as by the frame: twenty thousand
    // accounts per request (a directory of more is synchronised from the directory server).
    static constexpr qsizetype MaxListCount = 20000;
    // The most entries of the profiles' text lists (phone numbers, e-mail addresses, links,
    // postal addresses) in one record, or in one list of records taken together: four per
    // account of a full list. Each profile is also at most UserProfileBytes::MaxSize bytes.
    static constexpr qsizetype MaxListProfileTexts = 4 * MaxListCount;

    static QByteArray toByteArray(const client_server_protocol::UserToImport &userToImport);
    static bool fromByteArray(const QByteArray &bytes, client_server_protocol::UserToImport *out);

    static QByteArray toByteArray(const QList<client_server_protocol::UserToImport> &usersToImport);
    // Refuses bytes that are no argument list, lists of more than MaxListCount records,
    // elements that are no ByteArray and profile list entries beyond MaxListProfileTexts,
    // each with one Critical line, and records that are none (or whose profile is too long)
    // without a line of its own.
    static bool fromByteArray(const QByteArray &bytes, QList<client_server_protocol::UserToImport> *out);

private:
    // Reads one record and takes its profile's list entries from the budget; false when the
    // budget does not cover them.
    static bool readRecord(
        const QByteArray &bytes, client_server_protocol::UserToImport *out, qsizetype *profileTextBudget);
};

} // namespace client_server_protocol_impl
