/*
 * Stores attachment records in the SQLite table ATTACHMENT and rebuilds Attachment objects from
 * its rows. The constructor creates the table and its indexes; after that each method takes a
 * cached statement for a constant text from the shared DaoContext, binds the placeholders from
 * left to right and runs it. Only the select over a set of ids builds its text at run time and
 * goes straight to the connection. Full rows pass through fromRow, which reads by position, so the
 * column order of the table ties the create text, the insert and fromRow together.
 */
#include "impl/AttachmentDaoImpl.h"

#include "EntityType.h"
#include "JoinEntityIds.h"
#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"

namespace storage_impl {

namespace {
// SELECT * gives the columns in this order and fromRow depends on it. An existing table is left as
// it is by IF NOT EXISTS, so a column added here does not reach a database that already has the
// table.
const char attachmentCreateTableSql[] = "CREATE TABLE IF NOT EXISTS ATTACHMENT (ATTACHMENT_ID INTEGER PRIMARY KEY, "
                              "TEXT_MESSAGE_ID INTEGER NOT NULL, "
                              "ROOM_ID INTEGER NOT NULL, ATTACHMENT_STATE INTEGER NOT NULL, FILE_NAME TEXT, "
                              "FILE_SIZE INTEGER NOT NULL, "
                              "FILE_CHECKSUM BLOB, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, "
                              "LAST_MODIFIED_UTC_MILLIS INTEGER "
                              "NOT NULL, FOREIGN KEY (TEXT_MESSAGE_ID) REFERENCES TEXT_MESSAGE "
                              "(TEXT_MESSAGE_ID), FOREIGN KEY (ROOM_ID) "
                              "REFERENCES ROOM (ROOM_ID))";
const char attachmentInsertSql[] = "INSERT INTO ATTACHMENT (ATTACHMENT_ID, TEXT_MESSAGE_ID, ROOM_ID, ATTACHMENT_STATE, "
                         "FILE_NAME, FILE_SIZE, "
                         "FILE_CHECKSUM, PROPERTIES, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS ) VALUES "
                         "(?, ?, ?, ?, ?, ?, ?, ?, "
                         "?, ?)";
// The id is the last placeholder here, while it is the first one in the insert.
const char attachmentUpdateSql[]
    = "UPDATE ATTACHMENT SET TEXT_MESSAGE_ID = ?, ROOM_ID = ?, ATTACHMENT_STATE = ?, FILE_NAME "
      "= ?, FILE_SIZE = ?, FILE_CHECKSUM = ?, PROPERTIES = ?, CREATED_UTC_MILLIS = ?, "
      "LAST_MODIFIED_UTC_MILLIS = ? WHERE ATTACHMENT_ID = ?";
const char attachmentDeleteByAttachmentIdSql[] = "DELETE FROM ATTACHMENT WHERE ATTACHMENT_ID = ?";
const char attachmentDeleteByRoomIdSql[] = "DELETE FROM ATTACHMENT WHERE ROOM_ID = ?";
const char attachmentDeleteByTextMessageIdSql[] = "DELETE FROM ATTACHMENT WHERE TEXT_MESSAGE_ID = ?";
// The table holds no user id, so the rows are found through the author of their message. A message
// that is already deleted no longer leads to its attachments, so this has to run before the user's
// messages go.
const char attachmentDeleteByUserIdSql[] = "DELETE FROM ATTACHMENT WHERE TEXT_MESSAGE_ID IN(SELECT TEXT_MESSAGE_ID "
                                 "FROM TEXT_MESSAGE WHERE USER_ID = ?)";
const char attachmentSelectByAttachmentIdSql[] = "SELECT * FROM ATTACHMENT WHERE ATTACHMENT_ID = ?";
const char attachmentSelectByTextMessageIdSql[]
    = "SELECT * FROM ATTACHMENT WHERE TEXT_MESSAGE_ID = ? ORDER BY ATTACHMENT_ID ASC";
const char attachmentSelectIdsByUserIdSql[] = "SELECT ATTACHMENT_ID FROM ATTACHMENT WHERE TEXT_MESSAGE_ID IN(SELECT "
                                    "TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE "
                                    "USER_ID = ?) ORDER BY ATTACHMENT_ID ASC";
// Both ends of the range are included: a range from 5 to 8 gives the ids 5, 6, 7 and 8, as far as
// they belong to the room.
const char attachmentSelectLastModifiedByRoomIdAndIdRangeSql[]
    = "SELECT ATTACHMENT_ID, LAST_MODIFIED_UTC_MILLIS FROM ATTACHMENT WHERE ROOM_ID = ? AND ? <= "
      "ATTACHMENT_ID AND "
      "ATTACHMENT_ID <= ?";
// Without ORDER BY the row order is left to SQLite, so nothing may depend on the order in which
// the rows arrive.
const char attachmentSelectLastModifiedByRoomIdSql[]
    = "SELECT ATTACHMENT_ID, LAST_MODIFIED_UTC_MILLIS FROM ATTACHMENT WHERE ROOM_ID = ? ";
const char attachmentSelectCountSql[] = "SELECT COUNT (*) FROM ATTACHMENT";
} // namespace

// The context is kept as a plain pointer and never deleted here, so it has to outlive this object.
AttachmentDaoImpl::AttachmentDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    // The table comes first because SQLite refuses an index on a table that does not exist.
    m_daoContext->exec(attachmentCreateTableSql);
    // Gives IDX_ATTACHMENT_TEXT_MESSAGE_ID and IDX_ATTACHMENT_ROOM_ID, which spare the selects and
    // deletes by message and by room a scan of the whole table.
    m_daoContext->createIndexes(
        QStringLiteral("ATTACHMENT"), {QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("ROOM_ID")});
}

AttachmentDaoImpl::~AttachmentDaoImpl() = default;

// Each call uses up one id of the attachment sequence, whether or not a row follows.
// insertAttachment stores the id its argument already carries, so a new attachment needs its id
// drawn first.
qint64 AttachmentDaoImpl::nextAttachmentId()
{
    return m_daoContext->idCounter()->nextId(EntityType::Attachment);
}

// A plain INSERT: an id that is already in the table breaks the primary key and fails instead of
// replacing the row.
void AttachmentDaoImpl::insertAttachment(const Attachment &attachment)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentInsertSql));
    statement.bind(attachment.attachmentId());
    statement.bind(attachment.textMessageId());
    statement.bind(attachment.roomId());
    // The state is stored as its integer value, which fromRow turns back with
    // AttachmentState::fromInt.
    statement.bind(int(attachment.attachmentState().value()));
    statement.bind(attachment.fileName());
    statement.bind(attachment.fileSize());
    statement.bind(attachment.fileChecksum());
    statement.bind(attachment.properties().toByteArray());
    statement.bind(attachment.createdUtcMillis());
    statement.bind(attachment.lastModifiedUtcMillis());
    statement.exec();
}

// Overwrites every column except the id. An id with no row changes nothing, and this method does
// not report it.
void AttachmentDaoImpl::updateAttachment(const Attachment &attachment)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentUpdateSql));
    statement.bind(attachment.textMessageId());
    statement.bind(attachment.roomId());
    statement.bind(int(attachment.attachmentState().value()));
    statement.bind(attachment.fileName());
    statement.bind(attachment.fileSize());
    statement.bind(attachment.fileChecksum());
    statement.bind(attachment.properties().toByteArray());
    statement.bind(attachment.createdUtcMillis());
    statement.bind(attachment.lastModifiedUtcMillis());
    // Bound last to match the WHERE clause. Bound first, as in the insert, it would land in
    // TEXT_MESSAGE_ID and shift every other value by one column.
    statement.bind(attachment.attachmentId());
    statement.exec();
}

void AttachmentDaoImpl::deleteAttachmentByAttachmentId(qint64 attachmentId)
{
    execWithId(attachmentDeleteByAttachmentIdSql, attachmentId);
}

void AttachmentDaoImpl::deleteAttachmentsByRoomId(qint64 roomId)
{
    execWithId(attachmentDeleteByRoomIdSql, roomId);
}

Attachment AttachmentDaoImpl::selectAttachmentByAttachmentId(qint64 attachmentId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentSelectByAttachmentIdSql));
    statement.bind(attachmentId);
    // The id is the primary key, so there is at most one row and a single step is enough.
    if (statement.nextRow())
        return fromRow(statement);
    // A default-built Attachment stands for "not found".
    return Attachment();
}

AttachmentSet AttachmentDaoImpl::selectAttachmentsByTextMessageId(qint64 textMessageId)
{
    AttachmentSet attachments;
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentSelectByTextMessageIdSql));
    statement.bind(textMessageId);
    while (statement.nextRow())
        attachments.insert(fromRow(statement));
    return attachments;
}

AttachmentSet AttachmentDaoImpl::selectAttachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds)
{
    // The number of ids varies, so the list is written into the text instead of being bound to a
    // fixed number of placeholders. Ids without a row are simply missing from the result, so it
    // can be smaller than the set asked for.
    const QString sql = QStringLiteral("SELECT * FROM ATTACHMENT WHERE ATTACHMENT_ID IN (")
        + joinEntityIds(attachmentIds.values(), 10) + QStringLiteral(") ORDER BY ATTACHMENT_ID ASC");
    AttachmentSet attachments;
    // Prepared on the connection for this call alone; the statement cache serves the constant
    // texts.
    SQLiteStatementWrapper statement(sql, m_daoContext->database());
    while (statement.nextRow())
        attachments.insert(fromRow(statement));
    return attachments;
}

EntityIdToLastModifiedMap AttachmentDaoImpl::selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(
    qint64 roomId, const EntityIdRange &range)
{
    EntityIdToLastModifiedMap map;
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentSelectLastModifiedByRoomIdAndIdRangeSql));
    statement.bind(roomId);
    statement.bind(range.firstEntityId());
    statement.bind(range.lastEntityId());
    while (statement.nextRow()) {
        // The id is read into a local first because each read moves on to the next column and C++
        // does not fix the order in which arguments are evaluated. With both reads inside the
        // insert call, id and time could change places.
        const qint64 attachmentId = statement.readInt64();
        map.insert(attachmentId, statement.readInt64());
    }
    return map;
}

// Reads two columns of every attachment in the room, without building Attachment objects.
// selectAttachmentSummaryChecksumByRoomId builds on this map.
EntityIdToLastModifiedMap AttachmentDaoImpl::selectAttachmentIdToLastModifiedMapByRoomId(qint64 roomId)
{
    EntityIdToLastModifiedMap map;
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentSelectLastModifiedByRoomIdSql));
    statement.bind(roomId);
    while (statement.nextRow()) {
        // A separate statement for the same reason as in the range variant: the id column has to
        // be read before the time.
        const qint64 attachmentId = statement.readInt64();
        map.insert(attachmentId, statement.readInt64());
    }
    return map;
}

// Goes through the user's messages like deleteAttachmentsByUserId, so it too finds only
// attachments whose message still exists. To know which ids that delete will remove, call this
// before it.
FlatSet<qint64> AttachmentDaoImpl::selectAttachmentIdsByUserId(qint64 userId)
{
    FlatSet<qint64> attachmentIds;
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentSelectIdsByUserIdSql));
    statement.bind(userId);
    while (statement.nextRow())
        attachmentIds.insert(statement.readInt64());
    return attachmentIds;
}

void AttachmentDaoImpl::deleteAttachmentsByTextMessageId(qint64 textMessageId)
{
    execWithId(attachmentDeleteByTextMessageIdSql, textMessageId);
}

void AttachmentDaoImpl::deleteAttachmentsByUserId(qint64 userId)
{
    execWithId(attachmentDeleteByUserIdSql, userId);
}

// Loads the id and time of every attachment in the room, splits them into pages of pageSize and
// takes the checksum over those pages. The work grows with the room on each call, as nothing is
// kept between calls.
QByteArray AttachmentDaoImpl::selectAttachmentSummaryChecksumByRoomId(qint64 roomId, int pageSize)
{
    return selectAttachmentIdToLastModifiedMapByRoomId(roomId).toEntityPages(pageSize).summaryChecksum();
}

qint64 AttachmentDaoImpl::selectAttachmentCount()
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentSelectCountSql));
    // COUNT gives one row even for an empty table, with the value 0, so the return below is only a
    // fallback.
    if (statement.nextRow())
        return statement.readInt64();
    return 0;
}

// Each read takes the next column, so these lines must stay in the order of the create text. The
// values go into locals because reads placed directly in the constructor call could run in any
// order.
Attachment AttachmentDaoImpl::fromRow(SQLiteStatementWrapper &row)
{
    const qint64 attachmentId = row.readInt64();
    const qint64 textMessageId = row.readInt64();
    const qint64 roomId = row.readInt64();
    const int attachmentState = row.readInt();
    const QString fileName = row.readString();
    const qint64 fileSize = row.readInt64();
    const QByteArray fileChecksum = row.readByteArray();
    const QByteArray properties = row.readByteArray();
    const qint64 createdUtcMillis = row.readInt64();
    const qint64 lastModifiedUtcMillis = row.readInt64();
    return Attachment(attachmentId, textMessageId, roomId, AttachmentState::fromInt(attachmentState),
        fileName, fileSize, fileChecksum, AttachmentProperties::fromByteArray(properties), createdUtcMillis,
        lastModifiedUtcMillis);
}

// Shared by the four deletes. The text must have exactly one placeholder, and an id that matches
// no row leaves the table unchanged.
void AttachmentDaoImpl::execWithId(const char *sql, qint64 id)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(sql));
    statement.bind(id);
    statement.exec();
}

} // namespace storage_impl
