#include "impl/AttachmentDownloadTaskDaoImpl.h"

#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"

namespace storage_impl {

namespace {
const char createTableSql[]
    = "CREATE TABLE IF NOT EXISTS ATTACHMENT_DOWNLOAD_TASK (ATTACHMENT_ID INTEGER PRIMARY "
      "KEY, FILE_PATH_NAME TEXT, STATE INTEGER NOT NULL, FOREIGN KEY (ATTACHMENT_ID) "
      "REFERENCES ATTACHMENT (ATTACHMENT_ID))";
const char insertOrReplaceSql[] = "INSERT OR REPLACE INTO ATTACHMENT_DOWNLOAD_TASK (ATTACHMENT_ID, "
                                  "FILE_PATH_NAME, STATE ) VALUES (?, ?, ?)";
const char deleteByAttachmentIdSql[] = "DELETE FROM ATTACHMENT_DOWNLOAD_TASK WHERE ATTACHMENT_ID = ?";
const char selectByAttachmentIdSql[] = "SELECT * FROM ATTACHMENT_DOWNLOAD_TASK WHERE ATTACHMENT_ID = ?";
const char selectAllSql[] = "SELECT * FROM ATTACHMENT_DOWNLOAD_TASK";
} // namespace

AttachmentDownloadTaskDaoImpl::AttachmentDownloadTaskDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(createTableSql);
}

AttachmentDownloadTaskDaoImpl::~AttachmentDownloadTaskDaoImpl() = default;

void AttachmentDownloadTaskDaoImpl::insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask &task)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(insertOrReplaceSql));
    statement.bind(task.attachmentId());
    statement.bind(task.filePathName());
    statement.bind(int(task.state().intValue()));
    statement.exec();
}

void AttachmentDownloadTaskDaoImpl::deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(deleteByAttachmentIdSql));
    statement.bind(attachmentId);
    statement.exec();
}

AttachmentDownloadTask AttachmentDownloadTaskDaoImpl::selectAttachmentDownloadTaskByAttachmentId(
    qint64 attachmentId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(selectByAttachmentIdSql));
    statement.bind(attachmentId);
    if (statement.nextRow())
        return fromRow(statement);
    return AttachmentDownloadTask();
}

QList<AttachmentDownloadTask> AttachmentDownloadTaskDaoImpl::selectAllAttachmentDownloadTasks()
{
    QList<AttachmentDownloadTask> tasks;
    SQLiteStatementWrapper statement(m_daoContext->statement(selectAllSql));
    while (statement.nextRow())
        tasks.append(fromRow(statement));
    return tasks;
}

AttachmentDownloadTask AttachmentDownloadTaskDaoImpl::fromRow(SQLiteStatementWrapper &row)
{
    const qint64 attachmentId = row.readInt64();
    const QString filePathName = row.readString();
    const int state = row.readInt();
    return AttachmentDownloadTask(attachmentId, filePathName, AttachmentDownloadTaskState::fromInt(state));
}

} // namespace storage_impl
