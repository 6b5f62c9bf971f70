/*
 * Keeps the file path and state of attachment uploads in SQLite, at most one row per attachment,
 * in a table separate from the downloads. The table is created on construction, and each later
 * call runs one cached statement from the shared DaoContext. Whole rows are turned into tasks by
 * fromRow, which follows the column order of the create text.
 */
#include "impl/AttachmentUploadTaskDaoImpl.h"

#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"

namespace storage_impl {

namespace {
const char attachmentUploadTaskCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS ATTACHMENT_UPLOAD_TASK (ATTACHMENT_ID INTEGER PRIMARY "
      "KEY, FILE_PATH_NAME TEXT, STATE INTEGER NOT NULL, FOREIGN KEY (ATTACHMENT_ID) "
      "REFERENCES ATTACHMENT (ATTACHMENT_ID))";
// Serves both a new task and a change of state: a row with the same id is removed and the new one
// takes its place, so the task passed in must carry the path as well as the state.
const char attachmentUploadTaskInsertOrReplaceSql[] = "INSERT OR REPLACE INTO ATTACHMENT_UPLOAD_TASK (ATTACHMENT_ID, "
                                  "FILE_PATH_NAME, STATE ) VALUES (?, ?, ?)";
const char attachmentUploadTaskDeleteByAttachmentIdSql[] = "DELETE FROM ATTACHMENT_UPLOAD_TASK WHERE ATTACHMENT_ID = ?";
const char attachmentUploadTaskSelectByAttachmentIdSql[] = "SELECT * FROM ATTACHMENT_UPLOAD_TASK WHERE ATTACHMENT_ID = ?";
const char attachmentUploadTaskSelectAllSql[] = "SELECT * FROM ATTACHMENT_UPLOAD_TASK";
} // namespace

AttachmentUploadTaskDaoImpl::AttachmentUploadTaskDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(attachmentUploadTaskCreateTableSql);
}

AttachmentUploadTaskDaoImpl::~AttachmentUploadTaskDaoImpl() = default;

void AttachmentUploadTaskDaoImpl::insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask &task)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentUploadTaskInsertOrReplaceSql));
    statement.bind(task.attachmentId());
    statement.bind(task.filePathName());
    // fromRow reverses this with AttachmentUploadTaskState::fromInt.
    statement.bind(int(task.state().intValue()));
    statement.exec();
}

// An id without a task leaves the table as it is.
void AttachmentUploadTaskDaoImpl::deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentUploadTaskDeleteByAttachmentIdSql));
    statement.bind(attachmentId);
    statement.exec();
}

AttachmentUploadTask AttachmentUploadTaskDaoImpl::selectAttachmentUploadTaskByAttachmentId(
    qint64 attachmentId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentUploadTaskSelectByAttachmentIdSql));
    statement.bind(attachmentId);
    if (statement.nextRow())
        return fromRow(statement);
    // A default-built task tells the caller that no upload is stored for this attachment.
    return AttachmentUploadTask();
}

// Gives an empty list for an empty table; the order of the tasks is left to SQLite.
QList<AttachmentUploadTask> AttachmentUploadTaskDaoImpl::selectAllAttachmentUploadTasks()
{
    QList<AttachmentUploadTask> tasks;
    SQLiteStatementWrapper statement(m_daoContext->statement(attachmentUploadTaskSelectAllSql));
    while (statement.nextRow())
        tasks.append(fromRow(statement));
    return tasks;
}

// The three reads must follow the column order of the table, since each one takes the next column
// of the row.
AttachmentUploadTask AttachmentUploadTaskDaoImpl::fromRow(SQLiteStatementWrapper &row)
{
    const qint64 attachmentId = row.readInt64();
    const QString filePathName = row.readString();
    const int state = row.readInt();
    return AttachmentUploadTask(attachmentId, filePathName, AttachmentUploadTaskState::fromInt(state));
}

} // namespace storage_impl
