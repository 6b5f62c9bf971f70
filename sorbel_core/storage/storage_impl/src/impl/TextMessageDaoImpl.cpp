/*
 * Keeps text messages in TEXT_MESSAGE: writes them, selects them as messages, ids or charts, and
 * walks pages of them through visitors. Fixed SQL texts use the context's cached statements, while
 * texts with id lists are built and prepared per call. Full rows pass through fromRow(), which
 * relies on the table's column order. The visiting reads share m_discussionReadDepth, so that a
 * walk started inside a visitor does not disturb the statement the outer walk is stepping. "Last"
 * and "newer" go by message id, not by creation time.
 */
#include "impl/TextMessageDaoImpl.h"

#include "EntityType.h"
#include "JoinEntityIds.h"
#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

namespace storage_impl {

namespace {
// bindColumnsAfterId() and fromRow() follow this column order. A parent id below 1 marks a
// top-level message. The TEXT column may still hold BLOBs, because SQLite's column affinity does
// not convert them.
const char textMessageCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS TEXT_MESSAGE (TEXT_MESSAGE_ID INTEGER PRIMARY KEY, "
      "USER_ID INTEGER NOT NULL, "
      "ROOM_ID INTEGER NOT NULL, PARENT_TEXT_MESSAGE_ID INTEGER NOT NULL, "
      "TEXT_MESSAGE_TYPE INTEGER NOT NULL, "
      "TEXT_MARKUP_TYPE INTEGER NOT NULL, TEXT_MESSAGE_TEXT TEXT, PROPERTIES BLOB, "
      "CREATED_UTC_MILLIS INTEGER NOT "
      "NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY (USER_ID) "
      "REFERENCES USER (USER_ID), FOREIGN "
      "KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))";
// A plain INSERT, without OR REPLACE: an id that is already stored violates the primary key
// instead of overwriting the message.
const char textMessageInsertSql[] = "INSERT INTO TEXT_MESSAGE (TEXT_MESSAGE_ID, USER_ID, ROOM_ID, "
                                    "PARENT_TEXT_MESSAGE_ID, TEXT_MESSAGE_TYPE, "
                                    "TEXT_MARKUP_TYPE, TEXT_MESSAGE_TEXT, PROPERTIES, CREATED_UTC_MILLIS, "
                                    "LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, "
                                    "?, ?, ?, ?, ?, ?, ?, ?)";
// The nine columns come in the same order as in the INSERT, but the id moves to the end, into the
// WHERE clause.
const char textMessageUpdateSql[]
    = "UPDATE TEXT_MESSAGE SET USER_ID = ?, ROOM_ID = ?, PARENT_TEXT_MESSAGE_ID = ?, TEXT_MESSAGE_TYPE = ?, "
      "TEXT_MARKUP_TYPE = ?, TEXT_MESSAGE_TEXT = ?, PROPERTIES = ?, CREATED_UTC_MILLIS = ?, "
      "LAST_MODIFIED_UTC_MILLIS = ? WHERE TEXT_MESSAGE_ID = ?";
const char textMessageDeleteByTextMessageIdSql[] = "DELETE FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?";
const char textMessageDeleteByUserIdSql[] = "DELETE FROM TEXT_MESSAGE WHERE USER_ID = ?";
const char textMessageDeleteByRoomIdSql[] = "DELETE FROM TEXT_MESSAGE WHERE ROOM_ID = ?";
// Both ends of the id range are included.
const char deleteByRoomIdAndIdRangeSql[]
    = "DELETE FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND TEXT_MESSAGE_ID >= ? AND TEXT_MESSAGE_ID <= ?";
const char textMessageSelectByTextMessageIdSql[] = "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?";
// Without a matching message MAX gives NULL, and a comparison with NULL is never true, so the
// outer query returns no row.
const char selectLastByUserIdAndRoomIdSql[] = "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = (SELECT "
                                              "MAX(TEXT_MESSAGE_ID) FROM TEXT_MESSAGE WHERE "
                                              "USER_ID = ? AND ROOM_ID = ?)";
// Discussion pages find their rows through this index instead of walking the whole room. Created
// on open when missing, so existing databases gain it; readers that do not know it ignore it.
const char textMessageCreateRoomIdParentIndexSql[]
    = "CREATE INDEX IF NOT EXISTS IDX_TEXT_MESSAGE_ROOM_ID_PARENT_TEXT_MESSAGE_ID ON "
      "TEXT_MESSAGE(ROOM_ID, PARENT_TEXT_MESSAGE_ID)";
// The unary plus keeps the parent test off the (room, parent) index: through the room's index
// the newest rows come first and the first top-level one ends the walk, whereas the range of
// parents below 1 in the other index would be read whole and sorted.
const char selectLastTopLevelByRoomIdSql[]
    = "SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND "
      "+PARENT_TEXT_MESSAGE_ID < 1 ORDER BY TEXT_MESSAGE_ID DESC LIMIT 1";
const char selectAllIdsSql[] = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE ORDER BY TEXT_MESSAGE_ID ASC";
const char textMessageSelectIdsByUserIdSql[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE USER_ID = ? ORDER BY TEXT_MESSAGE_ID ASC";
const char selectIdsByUserIdAndRoomIdSql[] = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE USER_ID = ? AND "
                                             "ROOM_ID = ? ORDER BY TEXT_MESSAGE_ID ASC";
const char selectSenderUserIdsByRoomIdSql[]
    = "SELECT DISTINCT USER_ID FROM TEXT_MESSAGE WHERE ROOM_ID = ? ORDER BY USER_ID ASC";
// The next sender of a room: one step of the (room, sender) index, which skips the rest of the
// previous sender's messages.
const char selectNextSenderUserIdByRoomIdSql[]
    = "SELECT USER_ID FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND USER_ID > ? ORDER BY USER_ID ASC LIMIT 1";
// The senders of a room in id order, read from the index alone: a slice of them reads a step per
// sender. Created on open when missing, so existing databases gain it.
const char textMessageCreateRoomIdUserIdIndexSql[]
    = "CREATE INDEX IF NOT EXISTS IDX_TEXT_MESSAGE_ROOM_ID_USER_ID ON TEXT_MESSAGE(ROOM_ID, USER_ID)";
const char textMessageSelectCountSql[] = "SELECT COUNT (*) FROM TEXT_MESSAGE";
// Descending on purpose: selectTextMessageIdToLastModifiedMapByRoomId() puts each row at the front
// of its map.
const char textMessageSelectLastModifiedByRoomIdSql[]
    = "SELECT TEXT_MESSAGE_ID, LAST_MODIFIED_UTC_MILLIS FROM TEXT_MESSAGE "
      "WHERE ROOM_ID = ? ORDER BY TEXT_MESSAGE_ID DESC";
// Ascending, unlike the text for the whole room, with both ends of the range included.
const char textMessageSelectLastModifiedByRoomIdAndIdRangeSql[]
    = "SELECT TEXT_MESSAGE_ID, LAST_MODIFIED_UTC_MILLIS FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND ? <= "
      "TEXT_MESSAGE_ID AND TEXT_MESSAGE_ID <= ? ORDER BY TEXT_MESSAGE_ID ASC";
// Descending order makes LIMIT keep the newest rows. With ids 11 to 15 above the given 10 and a
// limit of 3, it returns 15, 14 and 13.
const char selectNewerThanSql[]
    = "SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND TEXT_MESSAGE_ID > ? ORDER BY "
      "TEXT_MESSAGE_ID DESC LIMIT ?";
// Both bounds are exclusive, so passing the lowest id seen so far as the upper bound continues a
// walk without repeating that message.
const char selectNewerThanAndBelowSql[]
    = "SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND TEXT_MESSAGE_ID > ? AND TEXT_MESSAGE_ID < ? ORDER "
      "BY TEXT_MESSAGE_ID DESC LIMIT ?";
// The boundary id is bound first, ahead of room and parent. Descending order gives the rows
// nearest below the boundary.
const char selectDiscussionBeforeSql[] = "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID < ? AND ROOM_ID = "
                                         "? AND PARENT_TEXT_MESSAGE_ID = ? ORDER "
                                         "BY TEXT_MESSAGE_ID DESC LIMIT ?";
// Takes the same four values in the same order as the text for the other direction, so one call
// can bind either.
const char selectDiscussionAfterSql[] = "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID > ? AND ROOM_ID = "
                                        "? AND PARENT_TEXT_MESSAGE_ID = ? ORDER "
                                        "BY TEXT_MESSAGE_ID ASC LIMIT ?";
// The bytes of a message's text as stored, known without reading the text: the length of a BLOB
// comes from the row's header, with no page of the value read (texts are stored as BLOBs; one
// stored as TEXT by another writer is counted in its UTF-8 bytes all the same).
#define TEXT_BYTES_SQL                                                                                       \
    "CASE typeof(TEXT_MESSAGE_TEXT) WHEN 'blob' THEN length(TEXT_MESSAGE_TEXT) "                             \
    "ELSE length(CAST(TEXT_MESSAGE_TEXT AS BLOB)) END"
// Counts bytes and not characters: length() of a TEXT value would count "é" as 1, while its UTF-8
// form has 2 bytes.
const char selectTextBytesByTextMessageIdSql[]
    = "SELECT " TEXT_BYTES_SQL " FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?";
// The heads (id and text bytes) of the rows that the reads above give, in the same order.
const char selectNewerThanAndBelowHeadsSql[]
    = "SELECT TEXT_MESSAGE_ID, " TEXT_BYTES_SQL
      " FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND TEXT_MESSAGE_ID > ? "
      "AND TEXT_MESSAGE_ID < ? ORDER BY TEXT_MESSAGE_ID DESC LIMIT ?";
// The placeholders match those of selectDiscussionBeforeSql.
const char selectDiscussionBeforeHeadsSql[]
    = "SELECT TEXT_MESSAGE_ID, " TEXT_BYTES_SQL
      " FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID < ? AND ROOM_ID = ? "
      "AND PARENT_TEXT_MESSAGE_ID = ? ORDER BY TEXT_MESSAGE_ID DESC LIMIT ?";
// The placeholders match those of selectDiscussionAfterSql.
const char selectDiscussionAfterHeadsSql[]
    = "SELECT TEXT_MESSAGE_ID, " TEXT_BYTES_SQL
      " FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID > ? AND ROOM_ID = ? "
      "AND PARENT_TEXT_MESSAGE_ID = ? ORDER BY TEXT_MESSAGE_ID ASC LIMIT ?";
#undef TEXT_BYTES_SQL
// Covers the rooms that USER_TO_ROOM_RELATION lists for the user at the moment of the query.
const char selectPropertiesInRoomsOfUserIdSql[]
    = "SELECT TEXT_MESSAGE_ID, ROOM_ID, PROPERTIES FROM TEXT_MESSAGE WHERE ROOM_ID IN (SELECT ROOM_ID FROM "
      "USER_TO_ROOM_RELATION WHERE USER_ID = ?) ORDER BY TEXT_MESSAGE_ID ASC";
const char selectPropertiesByTextMessageIdSql[]
    = "SELECT PROPERTIES FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?";
const char updatePropertiesSql[] = "UPDATE TEXT_MESSAGE SET PROPERTIES = ? WHERE TEXT_MESSAGE_ID = ?";
const char selectIdsAndPropertiesByRoomIdSql[]
    = "SELECT TEXT_MESSAGE_ID, PROPERTIES FROM TEXT_MESSAGE WHERE ROOM_ID = ? ORDER BY TEXT_MESSAGE_ID ASC";
const char selectDiscussionChartByRoomIdSql[] = "SELECT TEXT_MESSAGE_ID, PARENT_TEXT_MESSAGE_ID, "
                                                "CREATED_UTC_MILLIS FROM TEXT_MESSAGE WHERE ROOM_ID = ? "
                                                "ORDER BY TEXT_MESSAGE_ID ASC";
// There is no LIMIT, but the caller steps only once and so takes the smallest matching id.
const char selectFirstTopLevelCreatedFromSql[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID = 0 AND "
      "CREATED_UTC_MILLIS >= ? ORDER BY TEXT_MESSAGE_ID ASC";
// The counterpart for the end of a range: descending, so the first step gives the largest id
// created before the given time.
const char selectLastTopLevelCreatedBeforeSql[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID = 0 AND "
      "CREATED_UTC_MILLIS < ? ORDER BY TEXT_MESSAGE_ID DESC";

// The columns of a message after its id, in table order, as the INSERT and the UPDATE bind them.
void bindColumnsAfterId(SQLiteStatementWrapper &statement, const TextMessage &textMessage)
{
    // The INSERT has bound the id before this point and the UPDATE binds it afterwards; values go
    // to placeholders by position, so no bind may be moved or left out.
    statement.bind(textMessage.userId());
    statement.bind(textMessage.roomId());
    statement.bind(textMessage.parentTextMessageId());
    statement.bind(int(textMessage.textMessageType().value()));
    statement.bind(int(textMessage.textMarkupType().value()));
    // The UTF-8 bytes as a BLOB, so that no text conversion ever touches them.
    statement.bind(textMessage.text().toUtf8());
    statement.bind(textMessage.properties().toByteArray());
    statement.bind(textMessage.createdUtcMillis());
    statement.bind(textMessage.lastModifiedUtcMillis());
}
} // namespace

// The table has to exist before its indexes. The two composite indexes serve the discussion pages
// and the stepping through senders.
TextMessageDaoImpl::TextMessageDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(textMessageCreateTableSql);
    m_daoContext->createIndexes(
        QStringLiteral("TEXT_MESSAGE"), {QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID")});
    m_daoContext->exec(textMessageCreateRoomIdParentIndexSql);
    m_daoContext->exec(textMessageCreateRoomIdUserIdIndexSql);
}

TextMessageDaoImpl::~TextMessageDaoImpl() = default;

// Only hands out an id; nothing is written until the message is inserted.
qint64 TextMessageDaoImpl::nextTextMessageId()
{
    return m_daoContext->idCounter()->nextId(EntityType::TextMessage);
}

// The message must already carry its id, which fills the first placeholder.
void TextMessageDaoImpl::insertTextMessage(const TextMessage &textMessage)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(textMessageInsertSql));
    statement.bind(textMessage.textMessageId());
    bindColumnsAfterId(statement, textMessage);
    statement.exec();
}

// Overwrites all columns but the id. If no row has the id, the UPDATE changes nothing.
void TextMessageDaoImpl::updateTextMessage(const TextMessage &textMessage)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(textMessageUpdateSql));
    bindColumnsAfterId(statement, textMessage);
    statement.bind(textMessage.textMessageId());
    statement.exec();
}

// Removes this one row only; messages that name it as their parent stay.
void TextMessageDaoImpl::deleteTextMessageByTextMessageId(qint64 textMessageId)
{
    execWithId(textMessageDeleteByTextMessageIdSql, textMessageId);
}

void TextMessageDaoImpl::deleteTextMessagesByUserId(qint64 userId)
{
    execWithId(textMessageDeleteByUserIdSql, userId);
}

void TextMessageDaoImpl::deleteTextMessagesByRoomId(qint64 roomId)
{
    execWithId(textMessageDeleteByRoomIdSql, roomId);
}

// Limited to the given room: ids inside the range that belong to other rooms are kept.
void TextMessageDaoImpl::deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(deleteByRoomIdAndIdRangeSql));
    statement.bind(roomId);
    statement.bind(range.firstEntityId());
    statement.bind(range.lastEntityId());
    statement.exec();
}

// An unknown id gives a default-constructed message, which visitAdmittedRows() relies on to notice
// rows that are gone.
TextMessage TextMessageDaoImpl::selectTextMessageByTextMessageId(qint64 textMessageId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(textMessageSelectByTextMessageIdSql));
    statement.bind(textMessageId);
    return selectOne(statement);
}

// The last message is the one with the highest id, whether top-level or inside a discussion.
TextMessage TextMessageDaoImpl::selectLastTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(selectLastByUserIdAndRoomIdSql));
    statement.bind(userId);
    statement.bind(roomId);
    return selectOne(statement);
}

// Answers inside discussions are passed over. In a room with top-level message 4 and its answers 5
// and 6, the result is 4.
TextMessage TextMessageDaoImpl::selectLastTopLevelTextMessageByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(selectLastTopLevelByRoomIdSql));
    statement.bind(roomId);
    return selectOne(statement);
}

// The number of rooms varies, so the ids are written into the text and the query is prepared anew
// for each call.
TextMessageSet TextMessageDaoImpl::selectTextMessagesByRoomIdsAndTextMessageType(
    const FlatSet<qint64> &roomIds, const TextMessageType &textMessageType)
{
    return selectSet(QStringLiteral("SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID IN (")
        + joinEntityIds(roomIds.values(), 10) + QStringLiteral(") AND TEXT_MESSAGE_TYPE = ")
        + QString::number(int(textMessageType.value())) + QStringLiteral(" ORDER BY TEXT_MESSAGE_ID ASC"));
}

// Builds the chart in one pass over the issue messages. SQL narrows the rows by type and room, and
// filter.matches() decides on the rest, because status and assignees are inside the PROPERTIES
// blob where SQL cannot test them.
IssueChart TextMessageDaoImpl::selectTextMessagePropertiesByTextMessageTypeAndRoomIds(
    const IssueChartFilter &filter)
{
    QString condition
        = QStringLiteral("WHERE TEXT_MESSAGE_TYPE = ") + QString::number(int(TextMessageType::Issue));
    // An empty set of rooms means no restriction by room, not an empty result.
    if (!filter.roomIds().isEmpty())
        condition += QStringLiteral(" AND ROOM_ID IN (") + joinEntityIds(filter.roomIds().values(), 10)
            + QStringLiteral(") ");
    condition += QLatin1Char(' ');
    const QString sql
        = QStringLiteral("SELECT TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PROPERTIES FROM TEXT_MESSAGE ")
        + condition + QStringLiteral("ORDER BY TEXT_MESSAGE_ID ASC");

    QHash<IssueStatus, FlatSet<qint64>> textMessageIdsByIssueStatus;
    FlatSet<qint64> roomIds;
    FlatSet<qint64> userIds;
    FlatSet<qint64> issueAssigneeUserIds;
    // Prepared for this call alone, as the text depends on the filter.
    SQLiteStatementWrapper statement(sql, m_daoContext->database());
    while (statement.nextRow()) {
        const qint64 textMessageId = statement.readInt64();
        const qint64 userId = statement.readInt64();
        const qint64 roomId = statement.readInt64();
        const TextMessageProperties properties
            = TextMessageProperties::fromByteArray(statement.readByteArray());
        // Rejected rows leave no trace, so the room, sender and assignee sets describe matching
        // issues only.
        if (!filter.matches(userId, roomId, properties))
            continue;
        // operator[] creates the set for a status at its first issue; a status without issues has
        // no entry.
        textMessageIdsByIssueStatus[properties.m_issueStatus].insert(textMessageId);
        roomIds.insert(roomId);
        userIds.insert(userId);
        // An issue with several assignees adds each of them, while one without assignees still
        // counts under its status, room and sender.
        for (const qint64 assigneeUserId : properties.m_issueAssignees)
            issueAssigneeUserIds.insert(assigneeUserId);
    }
    return IssueChart(textMessageIdsByIssueStatus, roomIds, userIds, issueAssigneeUserIds);
}

FlatSet<qint64> TextMessageDaoImpl::selectAllTextMessageIds()
{
    SQLiteStatementWrapper statement(m_daoContext->statement(selectAllIdsSql));
    return selectIds(statement);
}

// Ids of the user's messages across all rooms, answers in discussions included.
FlatSet<qint64> TextMessageDaoImpl::selectTextMessageIdsByUserId(qint64 userId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(textMessageSelectIdsByUserIdSql));
    statement.bind(userId);
    return selectIds(statement);
}

FlatSet<qint64> TextMessageDaoImpl::selectTextMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(selectIdsByUserIdAndRoomIdSql));
    statement.bind(userId);
    statement.bind(roomId);
    return selectIds(statement);
}

// Ids without a row are left out, so the result can be smaller than the request. It is ordered by
// id, whatever the order of the request.
TextMessageSet TextMessageDaoImpl::selectTextMessagesByTextMessageIds(const FlatSet<qint64> &textMessageIds)
{
    return selectSet(QStringLiteral("SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID IN (")
        + joinEntityIds(textMessageIds.values(), 10) + QStringLiteral(") ORDER BY TEXT_MESSAGE_ID ASC"));
}

// Covers the whole room, answers in discussions included. The rows arrive with descending ids and
// are each inserted at the front.
EntityIdToLastModifiedMap TextMessageDaoImpl::selectTextMessageIdToLastModifiedMapByRoomId(qint64 roomId)
{
    EntityIdToLastModifiedMap map;
    SQLiteStatementWrapper statement(m_daoContext->statement(textMessageSelectLastModifiedByRoomIdSql));
    statement.bind(roomId);
    while (statement.nextRow()) {
        // Kept in a local variable because C++ does not fix the order in which arguments are
        // evaluated, and the id column must be read before the time.
        const qint64 textMessageId = statement.readInt64();
        // Newest first: every id belongs before all that came so far.
        map.insert(map.cbegin(), textMessageId, statement.readInt64());
    }
    return map;
}

// The same map for a part of the room, with both ends of the range included. Rows come in
// ascending order here, so no position hint is given.
EntityIdToLastModifiedMap TextMessageDaoImpl::selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(
    qint64 roomId, const EntityIdRange &range)
{
    EntityIdToLastModifiedMap map;
    SQLiteStatementWrapper statement(
        m_daoContext->statement(textMessageSelectLastModifiedByRoomIdAndIdRangeSql));
    statement.bind(roomId);
    statement.bind(range.firstEntityId());
    statement.bind(range.lastEntityId());
    while (statement.nextRow()) {
        const qint64 textMessageId = statement.readInt64();
        map.insert(textMessageId, statement.readInt64());
    }
    return map;
}

// Reads the id and time of each message in the room, cuts the map into pages of pageSize and sums
// those up. The result therefore depends on pageSize too, and two checksums compare only if made
// with the same one.
QByteArray TextMessageDaoImpl::selectTextMessageSummaryChecksumByRoomId(qint64 roomId, int pageSize)
{
    return selectTextMessageIdToLastModifiedMapByRoomId(roomId).toEntityPages(pageSize).summaryChecksum();
}

// When more than limit messages qualify, the oldest of them are missing, not the newest. The
// result is still in ascending id order.
TextMessageSet TextMessageDaoImpl::selectTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, int limit)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(selectNewerThanSql));
    statement.bind(roomId);
    statement.bind(textMessageId);
    statement.bind(limit);
    return selectSetFromDescendingRows(statement);
}

// Gives the messages between the two ids, both excluded, newest first. The visitor ends the walk
// early by returning false.
void TextMessageDaoImpl::visitTextMessagesNewerThan(qint64 roomId, qint64 textMessageId,
    qint64 belowTextMessageId, int limit, const std::function<bool(const TextMessage &)> &visitor)
{
    visitRows(selectNewerThanAndBelowSql, {roomId, textMessageId, belowTextMessageId}, limit, visitor);
}

// The walk runs from the boundary towards older ids, so its rows are turned round. Below 20 with
// answers 12, 15 and 18 and a limit of 2, it collects 18 and 15 and returns 15 and 18.
TextMessageSet TextMessageDaoImpl::selectDiscussionTextMessagesBefore(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
{
    QList<TextMessage> textMessages;
    visitDiscussionTextMessages(roomId, parentTextMessageId, textMessageId, DiscussionWindowDirection::Before,
        limit, [&textMessages](const TextMessage &textMessage) {
            // The list copies each message and asks for more, leaving the limit as the only end
            // besides running out of rows.
            textMessages.append(textMessage);
            return true;
        });
    std::reverse(textMessages.begin(), textMessages.end());
    return TextMessageSet(textMessages);
}

// The rows already come in ascending order, so the list needs no reversal here.
TextMessageSet TextMessageDaoImpl::selectDiscussionTextMessagesAfter(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
{
    QList<TextMessage> textMessages;
    visitDiscussionTextMessages(roomId, parentTextMessageId, textMessageId, DiscussionWindowDirection::After,
        limit, [&textMessages](const TextMessage &textMessage) {
            textMessages.append(textMessage);
            return true;
        });
    return TextMessageSet(textMessages);
}

void TextMessageDaoImpl::visitDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
    qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
    const std::function<bool(const TextMessage &)> &visitor)
{
    // Both texts walk the (room, parent) index in id order and stop at the limit, without sorting:
    // each step reads one more row.
    const char *sql = direction == DiscussionWindowDirection::After ? selectDiscussionAfterSql
                                                                    : selectDiscussionBeforeSql;
    // The values follow the placeholders: boundary, room, parent, which differs from the parameter
    // order of this method.
    visitRows(sql, {boundaryTextMessageId, roomId, parentTextMessageId}, limit, visitor);
}

// Runs a page query and hands each row to the visitor as it is read, so rows after a refusal are
// never decoded. The values are bound in the order given, and the limit fills the last placeholder
// of the text.
void TextMessageDaoImpl::visitRows(const char *sql, std::initializer_list<qint64> values, int limit,
    const std::function<bool(const TextMessage &)> &visitor)
{
    // A visitor that reads again gets a statement of its own.
    std::optional<SQLiteStatementWrapper> ownStatement;
    // Two optionals, of which one gets filled, keep the chosen wrapper alive until the method
    // returns, while the code below uses it through one reference.
    std::optional<SQLiteStatementWrapper> cachedStatement;
    // At depth 0 the cached statement is free. Deeper down an outer walk may still be stepping the
    // statement of this very text, and binding it again would break that walk, so a new one is
    // prepared.
    SQLiteStatementWrapper &statement = m_discussionReadDepth > 0
        ? ownStatement.emplace(QString::fromLatin1(sql), m_daoContext->database())
        : cachedStatement.emplace(m_daoContext->statement(sql));
    for (const qint64 value : values)
        statement.bind(value);
    statement.bind(limit);
    // Raised only after the choice above, which has to see the depth of the callers and not its
    // own.
    ++m_discussionReadDepth;
    // Lowers the depth on each way out, including the early return and an exception from the
    // visitor. Otherwise later reads would prepare their own statements for good.
    const auto leave = qScopeGuard([this] { --m_discussionReadDepth; });
    while (statement.nextRow()) {
        if (!visitor(fromRow(statement)))
            return;
    }
}

// Returns -1 for an unknown id, so that an existing message with an empty text, which gives 0, can
// be told apart.
qint64 TextMessageDaoImpl::selectTextMessageTextBytesByTextMessageId(qint64 textMessageId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(selectTextBytesByTextMessageIdSql));
    statement.bind(textMessageId);
    return statement.nextRow() ? statement.readInt64() : -1;
}

// Like visitTextMessagesNewerThan(), but each message first has to pass admit, which sees its id
// and text size before the text is loaded.
void TextMessageDaoImpl::visitAdmittedTextMessagesNewerThan(qint64 roomId, qint64 textMessageId,
    qint64 belowTextMessageId, int limit, const TextMessageAdmission &admit,
    const std::function<bool(const TextMessage &)> &visitor)
{
    visitAdmittedRows(
        selectNewerThanAndBelowHeadsSql, {roomId, textMessageId, belowTextMessageId}, limit, admit, visitor);
}

// The discussion counterpart: the direction picks the heads text, and the values are passed in
// that text's order of boundary, room and parent.
void TextMessageDaoImpl::visitAdmittedDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
    qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
    const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor)
{
    const char *sql = direction == DiscussionWindowDirection::After ? selectDiscussionAfterHeadsSql
                                                                    : selectDiscussionBeforeHeadsSql;
    visitAdmittedRows(sql, {boundaryTextMessageId, roomId, parentTextMessageId}, limit, admit, visitor);
}

// A refusal by admit ends the walk instead of skipping one message. With heads 9, 8, 7 and 6 and a
// refusal of 7, messages 9 and 8 are loaded and visited, and 6 is not looked at. The limit counts
// heads, so it bounds the visits as well.
void TextMessageDaoImpl::visitAdmittedRows(const char *sql, std::initializer_list<qint64> values, int limit,
    const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor)
{
    // The heads are stepped through as visitRows steps through rows; each admitted row is then
    // read by its id, which the visitor may do too: that statement is let go before it is called.
    std::optional<SQLiteStatementWrapper> ownStatement;
    std::optional<SQLiteStatementWrapper> cachedStatement;
    // Shares the depth counter with visitRows(), so walks of either kind may be nested in each
    // other.
    SQLiteStatementWrapper &heads = m_discussionReadDepth > 0
        ? ownStatement.emplace(QString::fromLatin1(sql), m_daoContext->database())
        : cachedStatement.emplace(m_daoContext->statement(sql));
    for (const qint64 value : values)
        heads.bind(value);
    heads.bind(limit);
    ++m_discussionReadDepth;
    const auto leave = qScopeGuard([this] { --m_discussionReadDepth; });
    while (heads.nextRow()) {
        // Read ahead of the call below, as the text size is the next column and arguments have no
        // fixed evaluation order.
        const qint64 textMessageId = heads.readInt64();
        if (!admit(textMessageId, heads.readInt64()))
            return;
        // Uses a different SQL text from the heads, so this read does not touch the statement
        // being stepped.
        const TextMessage textMessage = selectTextMessageByTextMessageId(textMessageId);
        // A null message means that the row was gone when it was read; it is passed over and the
        // walk goes on.
        if (!textMessage.isNull() && !visitor(textMessage))
            return;
    }
}

// Collects, per room, the messages that carry no read timestamp of this user. The sender plays no
// part, so the user's own messages count as unread too unless they carry one.
UnreadTextMessagesSummary TextMessageDaoImpl::selectTextMessagePropertiesInRoomsOfUserId(qint64 userId)
{
    QMap<qint64, FlatSet<qint64>> unreadTextMessageIdsByRoomId;
    SQLiteStatementWrapper statement(m_daoContext->statement(selectPropertiesInRoomsOfUserIdSql));
    statement.bind(userId);
    while (statement.nextRow()) {
        const qint64 textMessageId = statement.readInt64();
        const qint64 roomId = statement.readInt64();
        // Decodes just the timestamps from the blob, as nothing else in the properties matters
        // here.
        const TextMessageReadTimestamps readTimestamps
            = TextMessageProperties::textMessageReadTimestampsFromByteArray(statement.readByteArray());
        // A room whose messages are all read gets no entry in the map, since operator[] runs only
        // for unread ones.
        if (!readTimestamps.contains(userId))
            unreadTextMessageIdsByRoomId[roomId].insert(textMessageId);
    }
    return UnreadTextMessagesSummary(userId, unreadTextMessageIdsByRoomId);
}

// Reads, changes and writes back the whole properties blob for each id, because SQL cannot set one
// reader's timestamp inside it. Other properties survive through the decoding and encoding.
void TextMessageDaoImpl::setReadTimestampByTextMessageIds(
    const FlatSet<qint64> &textMessageIds, qint64 readerUserId, qint64 readUtcMillis)
{
    for (const qint64 textMessageId : textMessageIds) {
        // Declared outside the block because the UPDATE needs it after the select's wrapper has
        // gone.
        TextMessageProperties properties;
        {
            SQLiteStatementWrapper select(m_daoContext->statement(selectPropertiesByTextMessageIdSql));
            select.bind(textMessageId);
            if (select.nextRow()) {
                properties = TextMessageProperties::fromByteArray(select.readByteArray());
                properties.m_textMessageReadTimestamps.insert(readerUserId, readUtcMillis);
            }
        }
        // For an id without a row the properties are still the defaults, but this UPDATE then
        // matches nothing and stores nothing.
        SQLiteStatementWrapper update(m_daoContext->statement(updatePropertiesSql));
        update.bind(properties.toByteArray());
        update.bind(textMessageId);
        update.exec();
    }
}

// Marks a room as read and returns the ids it had to change. With messages 4, 5 and 6, of which
// the reader already has a timestamp on 5, it updates 4 and 6 and returns these two; the time on 5
// stays.
FlatSet<qint64> TextMessageDaoImpl::setReadTimestampByRoomId(
    qint64 roomId, qint64 readerUserId, qint64 readUtcMillis)
{
    // The ids are collected first and updated after the block, so no row is rewritten while the
    // select still walks the room.
    FlatSet<qint64> unreadTextMessageIds;
    {
        SQLiteStatementWrapper statement(m_daoContext->statement(selectIdsAndPropertiesByRoomIdSql));
        statement.bind(roomId);
        while (statement.nextRow()) {
            const qint64 textMessageId = statement.readInt64();
            if (!TextMessageProperties::textMessageReadTimestampsFromByteArray(statement.readByteArray())
                     .contains(readerUserId))
                unreadTextMessageIds.insert(textMessageId);
        }
    }
    setReadTimestampByTextMessageIds(unreadTextMessageIds, readerUserId, readUtcMillis);
    return unreadTextMessageIds;
}

// Gives each sender once, taken from the stored messages: a user whose messages in the room are
// all deleted is no longer listed.
FlatSet<qint64> TextMessageDaoImpl::selectSenderUserIdsByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(selectSenderUserIdsByRoomIdSql));
    statement.bind(roomId);
    return selectIds(statement);
}

// Returns the next senders in id order, afterUserId itself excluded, with one query per sender.
// With senders 2, 5 and 9, a start after 2 and a limit of 5, two queries find 5 and 9 and a third
// finds nothing and ends the loop. A limit of 0 or less runs no query.
FlatSet<qint64> TextMessageDaoImpl::selectSenderUserIdsByRoomIdAfter(
    qint64 roomId, qint64 afterUserId, int limit)
{
    QList<qint64> userIds;
    qint64 after = afterUserId;
    while (userIds.size() < limit) {
        // Made anew in each round, so the previous round's wrapper is gone before the statement is
        // bound again.
        SQLiteStatementWrapper statement(m_daoContext->statement(selectNextSenderUserIdByRoomIdSql));
        statement.bind(roomId);
        statement.bind(after);
        if (!statement.nextRow())
            break;
        // The sender just found becomes the exclusive lower bound of the next query, which makes
        // the ids strictly ascending and the loop finite.
        after = statement.readInt64();
        userIds.append(after);
    }
    return FlatSet<qint64>(userIds);
}

// Sorts the room's messages into top-level ones and answers grouped by parent. Rows 1, 2, 3 and 4
// with parents 0, 1, 1 and 0 give the top-level ids 1 and 4 and one discussion, 1 with 2 and 3.
// Creation times are kept for both kinds.
DiscussionChart TextMessageDaoImpl::selectDiscussionChartByRoomId(qint64 roomId)
{
    FlatSet<qint64> topLevelTextMessageIds;
    DiscussionChart::DiscussionMap discussionTextMessageIds;
    DiscussionChart::CreationTimeMap createdUtcMillisByTextMessageId;
    SQLiteStatementWrapper statement(m_daoContext->statement(selectDiscussionChartByRoomIdSql));
    statement.bind(roomId);
    while (statement.nextRow()) {
        const qint64 textMessageId = statement.readInt64();
        const qint64 parentTextMessageId = statement.readInt64();
        const qint64 createdUtcMillis = statement.readInt64();
        // A parent need not be in the room's rows: its answers are grouped under its id even when
        // the parent message was deleted.
        if (parentTextMessageId < 1)
            topLevelTextMessageIds.insert(textMessageId);
        else
            discussionTextMessageIds[parentTextMessageId].insert(textMessageId);
        // Ascending ids: each entry belongs at the end.
        createdUtcMillisByTextMessageId.insert(
            createdUtcMillisByTextMessageId.cend(), textMessageId, createdUtcMillis);
    }
    return DiscussionChart(
        roomId, topLevelTextMessageIds, discussionTextMessageIds, createdUtcMillisByTextMessageId);
}

// Counts messages of all rooms. COUNT yields a row even for an empty table, so the last return is
// only a fallback.
qint64 TextMessageDaoImpl::selectTextMessageCount()
{
    SQLiteStatementWrapper statement(m_daoContext->statement(textMessageSelectCountSql));
    if (statement.nextRow())
        return statement.readInt64();
    return 0;
}

// Turns a time range into an id range with two lookups, the start inclusive and the end exclusive.
// With messages 5, 8 and 12 created at 100, 200 and 300, the range from 150 to 300 gives 8 to 8.
// If either lookup finds no row, the result is a default-constructed range.
EntityIdRange TextMessageDaoImpl::selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(
    qint64 roomId, const TimeRange &range)
{
    qint64 firstTextMessageId = 0;
    {
        // The block ends the first lookup's wrapper before the second lookup starts.
        SQLiteStatementWrapper statement(m_daoContext->statement(selectFirstTopLevelCreatedFromSql));
        statement.bind(roomId);
        statement.bind(range.fromUtcMillis());
        if (!statement.nextRow())
            return EntityIdRange();
        firstTextMessageId = statement.readInt64();
    }
    SQLiteStatementWrapper statement(m_daoContext->statement(selectLastTopLevelCreatedBeforeSql));
    statement.bind(roomId);
    statement.bind(range.toUtcMillis());
    if (!statement.nextRow())
        return EntityIdRange();
    return EntityIdRange(firstTextMessageId, statement.readInt64());
}

// Needs a row of SELECT * on TEXT_MESSAGE, standing before its first column. Reads go by position,
// so the order of the statements below is that of the table.
TextMessage TextMessageDaoImpl::fromRow(SQLiteStatementWrapper &row)
{
    const qint64 textMessageId = row.readInt64();
    const qint64 userId = row.readInt64();
    const qint64 roomId = row.readInt64();
    const qint64 parentTextMessageId = row.readInt64();
    const int textMessageType = row.readInt();
    const int textMarkupType = row.readInt();
    // Written as a BLOB of UTF-8 bytes by bindColumnsAfterId() and read back as a string here.
    const QString text = row.readString();
    const QByteArray properties = row.readByteArray();
    const qint64 createdUtcMillis = row.readInt64();
    const qint64 lastModifiedUtcMillis = row.readInt64();
    return TextMessage(textMessageId, userId, roomId, parentTextMessageId,
        TextMessageType::fromInt(textMessageType), TextMarkupType::fromInt(textMarkupType), text,
        TextMessageProperties::fromByteArray(properties), createdUtcMillis, lastModifiedUtcMillis);
}

// For texts whose single placeholder is an id, whichever column that id is compared with.
void TextMessageDaoImpl::execWithId(const char *sql, qint64 id)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(sql));
    statement.bind(id);
    statement.exec();
}

// Reads one integer per row, so the id must be the first column. The caller has bound the values
// already.
FlatSet<qint64> TextMessageDaoImpl::selectIds(SQLiteStatementWrapper &statement)
{
    FlatSet<qint64> ids;
    while (statement.nextRow())
        ids.insert(statement.readInt64());
    return ids;
}

// Looks at the first row only; texts that could match several have to order or limit them so that
// the wanted one comes first.
TextMessage TextMessageDaoImpl::selectOne(SQLiteStatementWrapper &statement)
{
    if (statement.nextRow())
        return fromRow(statement);
    return TextMessage();
}

// For texts that sort newest first so that LIMIT keeps the newest rows. The reversal restores
// ascending ids before the set is built.
TextMessageSet TextMessageDaoImpl::selectSetFromDescendingRows(SQLiteStatementWrapper &statement)
{
    QList<TextMessage> textMessages;
    while (statement.nextRow())
        textMessages.append(fromRow(statement));
    std::reverse(textMessages.begin(), textMessages.end());
    return TextMessageSet(textMessages);
}

// Prepares the text for this call instead of taking it from the cache, which is keyed by address
// and suits constant texts only.
TextMessageSet TextMessageDaoImpl::selectSet(const QString &sql)
{
    TextMessageSet textMessages;
    SQLiteStatementWrapper statement(sql, m_daoContext->database());
    while (statement.nextRow())
        textMessages.insert(fromRow(statement));
    return textMessages;
}

} // namespace storage_impl
