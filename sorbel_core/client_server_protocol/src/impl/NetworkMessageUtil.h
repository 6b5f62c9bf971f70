#pragma once

#include "EntityPage.h"
#include "EntityPageList.h"
#include "PresenceStatus.h"
#include "UserToRoomRelation.h"
#include "UsersToRoomsChart.h"

#include <QByteArray>
#include <QList>
#include <QMap>

class ArgList;

namespace client_server_protocol_impl {

// The byte forms of the maps and pages that synchronisation messages carry as single
// ByteArray arguments. Every reader returns true and the value in *out, or false with *out
// unchanged (after at least one Critical line, but the presence reader, which never fails).
class NetworkMessageUtil
{
public:
    // Id to bytes: an argument list of (Int64 key, ByteArray value) pairs in key order.
    static ArgList toArgs(const QMap<qint64, QByteArray> &map);
    static bool fromArgs(const ArgList &args, QMap<qint64, QByteArray> *out);
    static QByteArray toByteArray(const QMap<qint64, QByteArray> &map);
    static bool fromByteArray(const QByteArray &bytes, QMap<qint64, QByteArray> *out);

    // Id to id: 16 packed bytes per entry, key then value, little-endian, in key order.
    static QByteArray toByteArray(const QMap<qint64, qint64> &map);
    static bool fromByteArray(const QByteArray &bytes, QMap<qint64, qint64> *out);

    // Id to presence: 9 packed bytes per entry, the key and the status number. The reader
    // takes every whole entry and ignores a shorter rest.
    static QByteArray toByteArray(const QMap<qint64, PresenceStatus> &map);
    static bool fromByteArray(const QByteArray &bytes, QMap<qint64, PresenceStatus> *out);

    // A page: Int64 first id, Int64 last id, ByteArray checksum.
    static QByteArray toByteArray(const EntityPage &page);
    static bool fromByteArray(const QByteArray &bytes, EntityPage *out);

    // A page list: one ByteArray element per page.
    static QByteArray toByteArray(const EntityPageList &pages);
    static bool fromByteArray(const QByteArray &bytes, EntityPageList *out);

    // A room membership: Int64 user id, Int64 room id, ByteArray properties; written
    // whether or not it is null, and zero bytes are no membership.
    static QByteArray toByteArray(const UserToRoomRelation &relation);
    static bool fromByteArray(const QByteArray &bytes, UserToRoomRelation *out);

    // A list of memberships: one ByteArray element per membership.
    static QByteArray toByteArray(const QList<UserToRoomRelation> &relations);
    static bool fromByteArray(const QByteArray &bytes, QList<UserToRoomRelation> *out);

    // The users-to-rooms chart: Int64 target user id, the two id to last-modified maps in
    // the packed form, the membership list. Its null flag does not travel: a decoded chart
    // is never null.
    static QByteArray toByteArray(const UsersToRoomsChart &chart);
    static bool fromByteArray(const QByteArray &bytes, UsersToRoomsChart *out);

private:
    template<typename T, typename List> static QByteArray elementsToByteArray(const List &items);
    template<typename T, typename List> static bool elementsFromByteArray(const QByteArray &bytes, List *out);
};

} // namespace client_server_protocol_impl
