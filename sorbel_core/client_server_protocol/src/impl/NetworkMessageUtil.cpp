/*
 * Converts maps, pages, relations and the users-to-rooms chart to bytes and back. Two kinds of
 * encoding are used: typed argument lists, which can nest other encoded values as ByteArray
 * elements, and packed fixed-size little-endian entries for the id-to-id and id-to-presence maps.
 * The overloads build on each other: a chart holds two packed maps and a relation list, and that
 * list holds single relations. Readers decode into local values and assign *out only on success,
 * so a failed read leaves the caller's object as it was.
 */
#include "impl/NetworkMessageUtil.h"

#include "serialization/ArgList.h"

#include <QDebug>
#include <QtEndian>

namespace client_server_protocol_impl {

namespace {

// An 8-byte key and an 8-byte value, so three pairs take 48 bytes.
constexpr qsizetype IdToIdEntrySize = 16;
// An 8-byte key and one status byte, so three entries take 27 bytes.
constexpr qsizetype IdToPresenceEntrySize = 9;

bool parseArgs(const QByteArray &bytes, ArgList *args)
{
    if (!ArgList::fromByteArray(bytes, args)) {
        qCritical() << "Cannot create args";
        return false;
    }
    return true;
}

void logWrongArgs(const ArgList &args)
{
    qCritical() << "Wrong args:" << args.toString();
}

} // namespace

// Wraps each item's own byte form in one ByteArray element. T selects the toByteArray overload for
// a single item.
template<typename T, typename List> QByteArray NetworkMessageUtil::elementsToByteArray(const List &items)
{
    ArgList args;
    for (const T &item : items) {
        args.appendByteArray(toByteArray(item));
    }
    return args.toByteArray();
}

// Reads what elementsToByteArray writes, all or nothing: one bad element rejects the whole list.
// An argument list without elements gives an empty result and counts as success.
template<typename T, typename List>
bool NetworkMessageUtil::elementsFromByteArray(const QByteArray &bytes, List *out)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    List items;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QByteArray element;
        T item;
        // An element that is a ByteArray but does not decode is logged twice, first by the item's
        // reader and then here with the enclosing list.
        if (!args.getByteArray(i, &element) || !fromByteArray(element, &item)) {
            logWrongArgs(args);
            return false;
        }
        items.append(item);
    }
    *out = items;
    return true;
}

// Flattens the map into alternating keys and values: {1: a, 3: b} becomes the four elements 1, a,
// 3, b.
ArgList NetworkMessageUtil::toArgs(const QMap<qint64, QByteArray> &map)
{
    ArgList args;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        args.appendInt64(it.key());
        args.appendByteArray(it.value());
    }
    return args;
}

bool NetworkMessageUtil::fromArgs(const ArgList &args, QMap<qint64, QByteArray> *out)
{
    QMap<qint64, QByteArray> map;
    // Each step takes a key at i and its value at i + 1. With three elements the second step finds
    // no value at index 3 and the read fails. If a key repeats, the later value replaces the
    // earlier one.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        qint64 key = 0;
        QByteArray value;
        if (!args.getInt64(i, &key) || !args.getByteArray(i + 1, &value)) {
            logWrongArgs(args);
            return false;
        }
        map.insert(key, value);
    }
    *out = map;
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const QMap<qint64, QByteArray> &map)
{
    return toArgs(map).toByteArray();
}

bool NetworkMessageUtil::fromByteArray(const QByteArray &bytes, QMap<qint64, QByteArray> *out)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    // Refuses an unpaired key before any entry is decoded.
    if (args.size() % 2 != 0) {
        logWrongArgs(args);
        return false;
    }
    return fromArgs(args, out);
}

QByteArray NetworkMessageUtil::toByteArray(const QMap<qint64, qint64> &map)
{
    // The buffer starts uninitialised, so the loop has to fill it exactly: 16 bytes for each of
    // map.size() entries.
    QByteArray bytes(map.size() * IdToIdEntrySize, Qt::Uninitialized);
    char *position = bytes.data();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        qToLittleEndian(it.key(), position);
        qToLittleEndian(it.value(), position + 8);
        position += IdToIdEntrySize;
    }
    return bytes;
}

bool NetworkMessageUtil::fromByteArray(const QByteArray &bytes, QMap<qint64, qint64> *out)
{
    // A whole number of entries is required because the loop below counts back from the end. For
    // 32 bytes it visits offsets 16 and 0; with a remainder, each entry would be read from a
    // shifted position. Empty input passes, starts at offset -16 and gives an empty map.
    if (bytes.size() % IdToIdEntrySize != 0) {
        qCritical() << "Invalid byteArray.length():" << bytes.size();
        return false;
    }
    QMap<qint64, qint64> map;
    // From the last entry to the first, each next to the previous one: constant time per
    // entry for ascending input, and the first of two equal keys is the one kept.
    auto hint = map.end();
    for (qsizetype offset = bytes.size() - IdToIdEntrySize; offset >= 0; offset -= IdToIdEntrySize) {
        const qint64 key = qFromLittleEndian<qint64>(bytes.constData() + offset);
        const qint64 value = qFromLittleEndian<qint64>(bytes.constData() + offset + 8);
        // The returned iterator points at the entry just stored, which is where the next smaller
        // key belongs directly in front. Unsorted input still gives a correct map, as the hint
        // affects only speed.
        hint = map.insert(hint, key, value);
    }
    *out = map;
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const QMap<qint64, PresenceStatus> &map)
{
    QByteArray bytes(map.size() * IdToPresenceEntrySize, Qt::Uninitialized);
    char *position = bytes.data();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        qToLittleEndian(it.key(), position);
        position[8] = char(it.value().intValue());
        position += IdToPresenceEntrySize;
    }
    return bytes;
}

bool NetworkMessageUtil::fromByteArray(const QByteArray &bytes, QMap<qint64, PresenceStatus> *out)
{
    QMap<qint64, PresenceStatus> map;
    // Reads forward while a whole entry remains, so leftover bytes are ignored rather than
    // refused: 20 bytes give entries at offsets 0 and 9, and the last 2 are skipped. Here the last
    // of two equal keys wins, unlike in the id-to-id map.
    for (qsizetype offset = 0; bytes.size() - offset >= IdToPresenceEntrySize;
         offset += IdToPresenceEntrySize) {
        const qint64 key = qFromLittleEndian<qint64>(bytes.constData() + offset);
        // The cast to quint8 keeps the status byte non-negative where char is signed: 0xFF arrives
        // as 255, not -1.
        map.insert(key, PresenceStatus::fromInt(quint8(bytes.at(offset + 8))));
    }
    *out = map;
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const EntityPage &page)
{
    ArgList args;
    args.appendInt64(page.firstEntityId());
    args.appendInt64(page.lastEntityId());
    args.appendByteArray(page.checksum());
    return args.toByteArray();
}

bool NetworkMessageUtil::fromByteArray(const QByteArray &bytes, EntityPage *out)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    qint64 firstEntityId = 0;
    qint64 lastEntityId = 0;
    QByteArray checksum;
    // Elements are checked by position and kind; the list's length is not compared, so elements
    // after the third are ignored.
    if (!args.getInt64(0, &firstEntityId) || !args.getInt64(1, &lastEntityId)
        || !args.getByteArray(2, &checksum)) {
        logWrongArgs(args);
        return false;
    }
    *out = EntityPage(firstEntityId, lastEntityId, checksum);
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const EntityPageList &pages)
{
    return elementsToByteArray<EntityPage>(pages);
}

bool NetworkMessageUtil::fromByteArray(const QByteArray &bytes, EntityPageList *out)
{
    return elementsFromByteArray<EntityPage>(bytes, out);
}

QByteArray NetworkMessageUtil::toByteArray(const UserToRoomRelation &relation)
{
    ArgList args;
    args.appendInt64(relation.userId());
    args.appendInt64(relation.roomId());
    // The properties travel as a nested byte form of their own, so their layout can change without
    // moving the two ids.
    args.appendByteArray(relation.properties().toByteArray());
    return args.toByteArray();
}

bool NetworkMessageUtil::fromByteArray(const QByteArray &bytes, UserToRoomRelation *out)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    qint64 userId = 0;
    qint64 roomId = 0;
    QByteArray properties;
    if (!args.getInt64(0, &userId) || !args.getInt64(1, &roomId) || !args.getByteArray(2, &properties)) {
        logWrongArgs(args);
        return false;
    }
    *out = UserToRoomRelation(userId, roomId, UserToRoomRelationProperties::fromByteArray(properties));
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const QList<UserToRoomRelation> &relations)
{
    return elementsToByteArray<UserToRoomRelation>(relations);
}

bool NetworkMessageUtil::fromByteArray(const QByteArray &bytes, QList<UserToRoomRelation> *out)
{
    return elementsFromByteArray<UserToRoomRelation>(bytes, out);
}

QByteArray NetworkMessageUtil::toByteArray(const UsersToRoomsChart &chart)
{
    // The order is fixed by the indexes used in the reader: user id at 0, user map at 1, room map
    // at 2, relations at 3.
    ArgList args;
    args.appendInt64(chart.targetUserId());
    args.appendByteArray(toByteArray(chart.userIdToLastModifiedPairs()));
    args.appendByteArray(toByteArray(chart.roomIdToLastModifiedPairs()));
    args.appendByteArray(toByteArray(chart.userToRoomRelations().relations()));
    return args.toByteArray();
}

bool NetworkMessageUtil::fromByteArray(const QByteArray &bytes, UsersToRoomsChart *out)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    qint64 targetUserId = 0;
    QByteArray userMapBytes;
    QByteArray roomMapBytes;
    QByteArray relationsBytes;
    if (!args.getInt64(0, &targetUserId) || !args.getByteArray(1, &userMapBytes)
        || !args.getByteArray(2, &roomMapBytes) || !args.getByteArray(3, &relationsBytes)) {
        logWrongArgs(args);
        return false;
    }
    QMap<qint64, qint64> userIdToLastModifiedPairs;
    QMap<qint64, qint64> roomIdToLastModifiedPairs;
    QList<UserToRoomRelation> relations;
    // The outer list only showed that the three parts are ByteArrays; their contents are decoded
    // here. If any part fails, the chart is not built, even when the others were readable.
    if (!fromByteArray(userMapBytes, &userIdToLastModifiedPairs)
        || !fromByteArray(roomMapBytes, &roomIdToLastModifiedPairs)
        || !fromByteArray(relationsBytes, &relations)) {
        logWrongArgs(args);
        return false;
    }
    *out = UsersToRoomsChart(
        targetUserId, userIdToLastModifiedPairs, roomIdToLastModifiedPairs, UserToRoomRelationSet(relations));
    return true;
}

} // namespace client_server_protocol_impl
