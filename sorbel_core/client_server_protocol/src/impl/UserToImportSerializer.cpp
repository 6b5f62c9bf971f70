/*
 * Turns accounts to import into argument list bytes and back, with limits on what a reader
 * accepts. Both public readers end in readRecord, which decodes one account and charges its
 * profile's list entries to a budget owned by the caller. A single record gets a budget of its
 * own, while the list reader passes one budget through all its records, so many modest profiles
 * can exhaust it together.
 */
#include "impl/UserToImportSerializer.h"

#include "impl/EntityListBytes.h"
#include "impl/UserProfileBytes.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol_impl {

using client_server_protocol::UserToImport;

QByteArray UserToImportSerializer::toByteArray(const UserToImport &userToImport)
{
    if (userToImport.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.appendString(userToImport.userName());
    args.appendString(userToImport.password());
    args.appendInt8(qint8(userToImport.status().value()));
    args.appendBool(userToImport.isAdmin());
    args.appendByteArray(userToImport.properties().toByteArray());
    // The room sets are written as plain lists, and the reader builds the sets again from them.
    args.appendInt64List(userToImport.roomIds().values());
    args.appendInt64List(userToImport.moderatedRoomIds().values());
    return args.toByteArray();
}

bool UserToImportSerializer::fromByteArray(const QByteArray &bytes, UserToImport *out)
{
    qsizetype profileTextBudget = MaxListProfileTexts;
    return readRecord(bytes, out, &profileTextBudget);
}

bool UserToImportSerializer::readRecord(const QByteArray &bytes, UserToImport *out, qsizetype *profileTextBudget)
{
    if (bytes.isEmpty()) {
        *out = UserToImport();
        return true;
    }
    ArgReader reader(bytes);
    const QString userName = reader.readString();
    const QString password = reader.readString();
    const qint8 status = reader.readInt8();
    const bool isAdmin = reader.readBool();
    const QByteArray properties = reader.readByteArray();
    const QList<qint64> roomIds = reader.readInt64List();
    const QList<qint64> moderatedRoomIds = reader.readInt64List();
    // The size limit is tested before textCount walks the profile, so that walk never covers more
    // than MaxSize bytes.
    if (reader.hasError() || properties.size() > UserProfileBytes::MaxSize) {
        return false;
    }
    *profileTextBudget -= UserProfileBytes::textCount(properties);
    // The budget may be used up exactly: with 10 entries left, a profile of 10 leaves 0 and
    // passes, one of 11 leaves -1 and is refused. This comes before UserProperties::fromByteArray,
    // which would build the texts.
    if (*profileTextBudget < 0) {
        return false;
    }
    *out = UserToImport(userName, password, UserStatus::fromInt(status), isAdmin,
        UserProperties::fromByteArray(properties), FlatSet<qint64>(roomIds),
        FlatSet<qint64>(moderatedRoomIds));
    return true;
}

QByteArray UserToImportSerializer::toByteArray(const QList<UserToImport> &usersToImport)
{
    return EntityListBytes::write<UserToImport>(usersToImport, &UserToImportSerializer::toByteArray);
}

bool UserToImportSerializer::fromByteArray(const QByteArray &bytes, QList<UserToImport> *out)
{
    ArgList records;
    // The parser gets the limit itself, so a list of 20001 records fails here and the reserve
    // below stays bounded.
    if (!ArgList::fromByteArray(bytes, &records, MaxListCount)) {
        qCritical() << "Cannot create ArgList of at most" << MaxListCount << "elements from QByteArray";
        return false;
    }
    // One budget for the whole list: the profiles' text lists together.
    qsizetype profileTextBudget = MaxListProfileTexts;
    QList<UserToImport> usersToImport;
    usersToImport.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        QByteArray record;
        UserToImport userToImport;
        if (!records.getByteArray(i, &record)) {
            qCritical() << "Cannot read ByteArray by index" << i;
            return false;
        }
        if (!readRecord(record, &userToImport, &profileTextBudget)) {
            // The budget tells the two kinds of refusal apart. It drops below zero only when list
            // entries ran out; a malformed record or a profile that is too long returns before
            // anything is taken from it. Reading stops at the first refusal, so a negative value
            // always belongs to the current record.
            if (profileTextBudget < 0) {
                qCritical() << "More than" << MaxListProfileTexts << "profile list entries in the accounts to import";
            }
            return false;
        }
        // A zero-byte record arrives here as a null account and is kept, so the result has as many
        // entries as the list had elements.
        usersToImport.append(userToImport);
    }
    *out = usersToImport;
    return true;
}

} // namespace client_server_protocol_impl
