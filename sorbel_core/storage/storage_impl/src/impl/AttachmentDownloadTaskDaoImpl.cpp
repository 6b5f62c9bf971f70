/*
 * Keeps the file path and state of attachment downloads in SQLite, at most one row per attachment.
 * The constructor creates the table, and the methods then run cached statements from the shared
 * DaoContext. Rows come back through fromRow, which relies on the column order of the create text.
 */
#include "impl/AttachmentDownloadTaskDaoImpl.h"

#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"

namespace storage_impl {

namespace {
// The attachment id is the primary key itself, so a second task for the same attachment cannot
// exist beside the first.
const char attachmentDownloadTaskCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS ATTACHMENT_DOWNLOAD_TASK (ATTACHMENT_ID INTEGER PRIMARY "
      "KEY, FILE_PATH_NAME TEXT, STATE INTEGER NOT NULL, FOREIGN KEY (ATTACHMENT_ID) "
      "REFERENCES ATTACHMENT (ATTACHMENT_ID))";
// When the id already has a row, SQLite removes it and inserts the new one, so path and state are
// both replaced and nothing of the old task remains.
const char attachmentDownloadTaskInsertOrReplaceSql[] = "INSERT OR REPLACE INTO ATTACHMENT_DOWNLOAD_TASK (ATTACHMENT_ID, "
                                  "FILE_PATH_NAME, STATE ) VALUES (?, ?, ?)";
const char attachmentDownloadTaskDeleteByAttachmentIdSql[] = "DELETE FROM ATTACHMENT_DOWNLOAD_TASK WHERE ATTACHMENT_ID = ?";
const char attachmentDownloadTaskSelectByAttachmentIdSql[] = "SELECT * FROM ATTACHMENT_DOWNLOAD_TASK WHERE ATTACHMENT_ID = ?";
const char attachmentDownloadTaskSelectAllSql[] = "SELECT * FROM ATTACHMENT_DOWNLOAD_TASK";
} // namespace

AttachmentDownloadTaskDaoImpl::AttachmentDownloadTaskDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(attachmentDownloadTaskCreateTableSql);
}

AttachmentDownloadTaskDaoImpl::~AttachmentDownloadTaskDaoImpl() = default;

void AttachmentDownloadTaskDaoImpl::insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask &task)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentDownloadTaskInsertOrReplaceSql));
    statement.bind(task.attachmentId());
    statement.bind(task.filePathName());
    // Stored as an integer and turned back by AttachmentDownloadTaskState::fromInt in fromRow.
    statement.bind(int(task.state().intValue()));
    statement.exec();
}

// Deleting a task that is not there changes nothing.
void AttachmentDownloadTaskDaoImpl::deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentDownloadTaskDeleteByAttachmentIdSql));
    statement.bind(attachmentId);
    statement.exec();
}

AttachmentDownloadTask AttachmentDownloadTaskDaoImpl::selectAttachmentDownloadTaskByAttachmentId(
    qint64 attachmentId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentDownloadTaskSelectByAttachmentIdSql));
    statement.bind(attachmentId);
    if (statement.nextRow())
        return fromRow(statement);
    // A default-built task stands for "no download stored for this attachment".
    return AttachmentDownloadTask();
}

// The list is empty when no task is stored. The statement has no ORDER BY, so callers cannot count
// on any order.
QList<AttachmentDownloadTask> AttachmentDownloadTaskDaoImpl::selectAllAttachmentDownloadTasks()
{
    QList<AttachmentDownloadTask> tasks;
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentDownloadTaskSelectAllSql));
    while (statement.nextRow())
        tasks.append(fromRow(statement));
    return tasks;
}

// Reads the columns by position: id, path, state. Locals keep that order, which reads inside the
// constructor call would not guarantee.
AttachmentDownloadTask AttachmentDownloadTaskDaoImpl::fromRow(SQLiteStatementWrapper &row)
{
    const qint64 attachmentId = row.readInt64();
    const QString filePathName = row.readString();
    const int state = row.readInt();
    return AttachmentDownloadTask(attachmentId, filePathName, AttachmentDownloadTaskState::fromInt(state));
}

} // namespace storage_impl
