/*
 * Builds the schema-9 SQLite database out of the schema-8 one in the same storage folder and gives
 * it its final name only when it is complete. The conversion opens both connections, creates and
 * fills the tables inside one transaction on a temporary file, then closes both databases and
 * renames that file. The table methods describe their columns and a row mapper to one shared copy
 * routine, and the mappers for users and messages also decode old serialized blobs into property
 * objects. An SQL error is thrown as QSqlError and abandons the whole conversion, while a blob
 * that cannot be decoded costs a warning and leaves default values. The old database is read with
 * SELECT statements only and stays in the folder.
 */
#include "V8ToV9DatabaseConvertor.h"

#include "AttachmentProperties.h"
#include "TextMarkupType.h"
#include "TextMessageProperties.h"
#include "TextMessageType.h"
#include "UserPictureProperties.h"
#include "UserProperties.h"
#include "UserToRoomRelationProperties.h"
#include "prime/ByteArrayReader.h"
#include "serialization/ArgList.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <functional>

const QString V8ToV9DatabaseConvertor::v8DatabaseFileName = QStringLiteral("sorbel_server_database_v8.db");
const QString V8ToV9DatabaseConvertor::v9DatabaseFileName = QStringLiteral("sorbel_server_database_v9.db");
// A file with this name is unfinished work that may be deleted at the next start. It lies in the
// same folder as the final file, so finishing takes no more than a rename.
const QString V8ToV9DatabaseConvertor::temporaryDatabaseFileName
    = QStringLiteral("sorbel_server_database_v9.db.converting");

namespace {

const QString sqliteDriver = QStringLiteral("QSQLITE");

// The schema-9 tables that the conversion fills, in the order of creation. The storage
// creates the same tables with the same statements, and the rest of the schema (further
// tables and the indexes) when it opens the file.
const char *const createTableStatements[] = {
    "CREATE TABLE IF NOT EXISTS ID_COUNTER (\n"
    "\tENTITY_TYPE INTEGER PRIMARY KEY,\n"
    "\tNEXT_ENTITY_ID INTEGER)",
    "CREATE TABLE IF NOT EXISTS ROOM (\n"
    "\tROOM_ID INTEGER PRIMARY KEY,\n"
    "\tROOM_TYPE INTEGER NOT NULL,\n"
    "\tROOM_NAME TEXT,\n"
    "\tPROPERTIES BLOB,\n"
    "\tCREATED_UTC_MILLIS INTEGER NOT NULL,\n"
    "\tLAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS USER (\n"
    "\tUSER_ID INTEGER PRIMARY KEY,\n"
    "\tUSER_NAME TEXT UNIQUE NOT NULL,\n"
    "\tPASSWORD_HASH TEXT NOT NULL,\n"
    "\tACCOUNT_STATUS INTEGER NOT NULL,\n"
    "\tIS_ADMIN INTEGER NOT NULL,\n"
    "\tPROPERTIES BLOB,\n"
    "\tCREATED_UTC_MILLIS INTEGER NOT NULL,\n"
    "\tLAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS USER_TO_ROOM_RELATION (\n"
    "\tUSER_ID INTEGER NOT NULL,\n"
    "\tROOM_ID INTEGER NOT NULL,\n"
    "\tPROPERTIES BLOB,\n"
    "\tPRIMARY KEY (USER_ID, ROOM_ID),\n"
    "\tFOREIGN KEY (USER_ID) REFERENCES USER (USER_ID),\n"
    "\tFOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))",
    "CREATE TABLE IF NOT EXISTS USER_PICTURE (\n"
    "\tUSER_ID INTEGER PRIMARY KEY,\n"
    "\tIMAGE_DATA BLOB,\n"
    "\tPROPERTIES BLOB,\n"
    "\tCREATED_UTC_MILLIS INTEGER NOT NULL,\n"
    "\tLAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL,\n"
    "\tFOREIGN KEY (USER_ID) REFERENCES USER (USER_ID))",
    "CREATE TABLE IF NOT EXISTS TEXT_MESSAGE (\n"
    "\tTEXT_MESSAGE_ID INTEGER PRIMARY KEY,\n"
    "\tUSER_ID INTEGER NOT NULL,\n"
    "\tROOM_ID INTEGER NOT NULL,\n"
    "\tPARENT_TEXT_MESSAGE_ID INTEGER NOT NULL,\n"
    "\tTEXT_MESSAGE_TYPE INTEGER NOT NULL,\n"
    "\tTEXT_MARKUP_TYPE INTEGER NOT NULL,\n"
    "\tTEXT_MESSAGE_TEXT TEXT,\n"
    "\tPROPERTIES BLOB,\n"
    "\tCREATED_UTC_MILLIS INTEGER NOT NULL,\n"
    "\tLAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL,\n"
    "\tFOREIGN KEY (USER_ID) REFERENCES USER (USER_ID),\n"
    "\tFOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))",
    "CREATE TABLE IF NOT EXISTS ATTACHMENT (\n"
    "\tATTACHMENT_ID INTEGER PRIMARY KEY,\n"
    "\tTEXT_MESSAGE_ID INTEGER NOT NULL,\n"
    "\tROOM_ID INTEGER NOT NULL,\n"
    "\tATTACHMENT_STATE INTEGER NOT NULL,\n"
    "\tFILE_NAME TEXT,\n"
    "\tFILE_SIZE INTEGER NOT NULL,\n"
    "\tFILE_CHECKSUM BLOB,\n"
    "\tPROPERTIES BLOB,\n"
    "\tCREATED_UTC_MILLIS INTEGER NOT NULL,\n"
    "\tLAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL,\n"
    "\tFOREIGN KEY (TEXT_MESSAGE_ID) REFERENCES TEXT_MESSAGE (TEXT_MESSAGE_ID),\n"
    "\tFOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))",
    "CREATE TABLE IF NOT EXISTS ATTACHMENT_DOWNLOAD_TASK (\n"
    "\tATTACHMENT_ID INTEGER PRIMARY KEY,\n"
    "\tFILE_PATH_NAME TEXT,\n"
    "\tSTATE INTEGER NOT NULL,\n"
    "\tFOREIGN KEY (ATTACHMENT_ID) REFERENCES ATTACHMENT (ATTACHMENT_ID))",
    "CREATE TABLE IF NOT EXISTS ATTACHMENT_UPLOAD_TASK (\n"
    "\tATTACHMENT_ID INTEGER PRIMARY KEY,\n"
    "\tFILE_PATH_NAME TEXT,\n"
    "\tSTATE INTEGER NOT NULL,\n"
    "\tFOREIGN KEY (ATTACHMENT_ID) REFERENCES ATTACHMENT (ATTACHMENT_ID))",
    "CREATE TABLE IF NOT EXISTS LOCAL_DATA_ITEM (\n"
    "\tLOCAL_DATA_ITEM_ID INTEGER PRIMARY KEY,\n"
    "\tDATA_TYPE INTEGER NOT NULL,\n"
    "\tDATA BLOB)",
    "CREATE TABLE IF NOT EXISTS SERVER_PROPERTY (\n"
    "\tTYPE INTEGER PRIMARY KEY,\n"
    "\tDATA BLOB)",
};

// Times and logs the copying of one table.
class LogTableCvt
{
public:
    // The timer starts after the log line is written, so the reported time covers the copying
    // alone.
    explicit LogTableCvt(const QString &tableName)
        : m_tableName(tableName)
    {
        qDebug().noquote() << QStringLiteral("    Converting ") + m_tableName + QStringLiteral(" table...");
        m_timer.start();
    }

    // Called explicitly and not from a destructor, so a table whose copying throws gets no "Done"
    // line.
    void end() const
    {
        qDebug().noquote() << QStringLiteral("    Done converting ") + m_tableName + QStringLiteral(" table.")
                + QStringLiteral(" (") + QString::number(m_timer.elapsed()) + QStringLiteral(" ms)");
    }

private:
    QString m_tableName;
    QElapsedTimer m_timer;
};

// Throws the QSqlError by value, so it outlives the query and the connection it came from. The
// handler in tryToConvertIfNotExists relies on this exact type to log the text.
void execOrThrow(QSqlQuery &query, const QString &statement)
{
    if (!query.exec(statement))
        throw query.lastError();
}

// The query lives only for this one statement. No query object is left on the connection when it
// is removed later.
void execOrThrow(const QSqlDatabase &database, const QString &statement)
{
    QSqlQuery query(database);
    execOrThrow(query, statement);
}

using RowMapper = std::function<QVariantList(const QSqlQuery &row)>;

// Copies every row of the schema-8 table into the schema-9 table of the same name: the
// selected old columns are mapped to the values of the new columns, in order.
void convertTable(const QSqlDatabase &v8Database, const QSqlDatabase &v9Database, const QString &tableName,
    const QStringList &oldColumns, const QStringList &newColumns, const RowMapper &mapRow)
{
    const LogTableCvt log(tableName);

    QSqlQuery select(v8Database);
    // Has to be set before the statement runs. Qt then does not cache the rows already visited, so
    // memory use does not grow with the size of the table.
    select.setForwardOnly(true);
    execOrThrow(select,
        QStringLiteral("SELECT ") + oldColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
            + tableName);

    QSqlQuery insert(v9Database);
    QStringList placeholders;
    // Makes one question mark for each new column: three columns give "VALUES (?, ?, ?)".
    placeholders.fill(QStringLiteral("?"), newColumns.size());
    // Prepared once and executed again for each row with new bindings, so the SQL is parsed a
    // single time per table.
    if (!insert.prepare(QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (")
            + newColumns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + placeholders.join(QStringLiteral(", ")) + QStringLiteral(")")))
        throw insert.lastError();

    for (;;) {
        // next() returns false both at the end of the rows and on a read error. The error is
        // therefore checked first: taking it for the end would commit a table with its remaining
        // rows missing.
        const bool hasRow = select.next();
        if (select.lastError().isValid())
            throw select.lastError();
        if (!hasRow)
            break;
        // The mapper addresses the old values by their position in oldColumns, and its result must
        // have one value for each entry of newColumns, in that order. Changing a column list means
        // changing the mapper's indexes with it.
        const QVariantList values = mapRow(select);
        for (qsizetype i = 0; i < values.size(); ++i)
            insert.bindValue(int(i), values.at(i));
        if (!insert.exec())
            throw insert.lastError();
    }

    log.end();
}

// Every old column copied unchanged into the new column of the same name.
RowMapper copyColumns(qsizetype columnCount)
{
    // The count is captured by value because the mapper is called after this function has
    // returned. It fits only tables whose old and new column lists are identical.
    return [columnCount](const QSqlQuery &row) {
        QVariantList values;
        values.reserve(columnCount);
        for (qsizetype i = 0; i < columnCount; ++i)
            values.append(row.value(int(i)));
        return values;
    };
}

QVariant nullBytes()
{
    // A variant that holds a null byte array is bound by Qt as SQL NULL, which the PROPERTIES
    // columns accept because they are not declared NOT NULL.
    return QVariant(QByteArray());
}

void removeDatabaseFiles(const QString &path)
{
    // SQLite keeps its journal, write-ahead log and shared memory in files beside the database. A
    // journal left behind could be applied to a new database of the same name, so they go together
    // with it. Files that do not exist are simply passed over.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The profile field types of the schema-8 profile blob.
enum ProfileFieldType : qint16 {
    // These numbers are stored in old databases, so they must not change. The decoder also relies
    // on their order: 6 is a day number, 10 to 13 are string lists, and the others are single
    // texts. They serve as array indexes there as well.
    TitleField = 1,
    FirstNameField = 2,
    MiddleNameField = 3,
    LastNameField = 4,
    NicknameField = 5,
    DateOfBirthField = 6,
    JobTitleField = 7,
    JobDepartmentField = 8,
    JobDescriptionField = 9,
    PhoneNumbersField = 10,
    EmailAddressesField = 11,
    SocialProfileUrlsField = 12,
    PostalAddressesField = 13,
};

// Both limits are inclusive. A date of birth outside them is dropped before it reaches
// QDate::fromJulianDay.
constexpr qint64 minJulianDay = -784350574879;
constexpr qint64 maxJulianDay = 784354017364;

} // namespace

// Usually finds nothing to do, since the conversion closes its databases on success and on failure
// alike, and closing again has no effect.
V8ToV9DatabaseConvertor::~V8ToV9DatabaseConvertor()
{
    closeDatabases();
}

// Returns true when the storage can go on, which includes every case where there is nothing to
// convert, and false only after a failure that has been logged and whose temporary files have been
// removed. Repeated calls are harmless: once the schema-9 file exists, it is left as it is.
bool V8ToV9DatabaseConvertor::tryToConvertIfNotExists(const QString &storageDir)
{
    const QDir dir(storageDir);
    if (!dir.exists())
        return true;

    // A temporary file found here comes from a conversion that did not finish. It is deleted
    // before the other checks, so it also disappears when no conversion is needed, and a new run
    // starts from an empty file.
    const QString temporaryPath = dir.filePath(temporaryDatabaseFileName);
    if (QFileInfo::exists(temporaryPath))
        removeDatabaseFiles(temporaryPath);

    const QString v8Path = dir.filePath(v8DatabaseFileName);
    if (!QFileInfo::exists(v8Path))
        return true;
    const QString v9Path = dir.filePath(v9DatabaseFileName);
    // An existing schema-9 database may hold newer data than the old file, so it must never be
    // replaced by a conversion.
    if (QFileInfo::exists(v9Path))
        return true;

    qDebug() << "Start converting database from v8 to v9...";
    QElapsedTimer timer;
    timer.start();
    try {
        // The file path doubles as the connection name. Two connections are open at once and need
        // different names, because addDatabase replaces a connection that already has the given
        // name.
        m_v8Database = QSqlDatabase::addDatabase(sqliteDriver, v8Path);
        m_v8Database.setDatabaseName(v8Path);
        if (!m_v8Database.open())
            throw m_v8Database.lastError();

        m_v9Database = QSqlDatabase::addDatabase(sqliteDriver, temporaryPath);
        m_v9Database.setDatabaseName(temporaryPath);
        if (!m_v9Database.open())
            throw m_v9Database.lastError();

        execOrThrow(m_v9Database, QStringLiteral("PRAGMA foreign_keys = ON"));
        // Without an enclosing transaction SQLite would commit each INSERT on its own, which is
        // very slow for large tables.
        execOrThrow(m_v9Database, QStringLiteral("BEGIN TRANSACTION"));
        createTables();
        convertTables();
        execOrThrow(m_v9Database, QStringLiteral("COMMIT"));
        // Both connections are closed before the rename. Windows refuses to rename a file that is
        // open, and SQLite has then finished with its side files.
        closeDatabases();

        QFile temporaryFile(temporaryPath);
        // QFile::rename does not overwrite. If a schema-9 file has appeared in the meantime, the
        // rename fails, that file is kept and the conversion counts as failed.
        if (!temporaryFile.rename(v9Path)) {
            qCritical() << "Database conversion failed:" << temporaryFile.errorString();
            removeDatabaseFiles(temporaryPath);
            return false;
        }
    } catch (const QSqlError &error) {
        qCritical() << "Database conversion failed:" << error.text();
        // The databases are closed before their files are deleted, since an open file cannot be
        // removed on Windows. Closing also drops the transaction that was not committed.
        closeDatabases();
        removeDatabaseFiles(temporaryPath);
        return false;
    } catch (...) {
        qCritical() << "Database conversion failed:"
                    << "unspecified error";
        closeDatabases();
        removeDatabaseFiles(temporaryPath);
        return false;
    }
    qDebug("Done converting database. (%lld ms)", static_cast<long long>(timer.elapsed()));
    return true;
}

// Expects m_v9Database to be open with a transaction begun. Table creation is transactional in
// SQLite, so a failing statement leaves no partial schema behind.
void V8ToV9DatabaseConvertor::createTables()
{
    qDebug() << "  Creating tables...";
    QElapsedTimer timer;
    timer.start();
    for (const char *statement : createTableStatements)
        execOrThrow(m_v9Database, QString::fromLatin1(statement));
    qDebug("  Done creating tables. (%lld ms)", static_cast<long long>(timer.elapsed()));
}

void V8ToV9DatabaseConvertor::convertTables()
{
    qDebug() << "  Converting tables...";
    QElapsedTimer timer;
    timer.start();
    // Parents before the rows that refer to them: foreign keys are enforced.
    convertIdCounterTable();
    // Rooms and users come before relations, pictures and messages, messages before attachments,
    // and attachments before their download and upload tasks. A row whose parent is missing, such
    // as a message of an unknown user, fails on insertion and ends the whole conversion.
    convertRoomTable();
    convertUserTable();
    convertUserToRoomRelationTable();
    convertUserPictureTable();
    convertTextMessageTable();
    convertAttachmentTable();
    convertAttachmentDownloadTaskTable();
    convertAttachmentUploadTaskTable();
    convertLocalDataItemTable();
    convertServerPropertyTable();
    qDebug("  Done converting tables. (%lld ms)", static_cast<long long>(timer.elapsed()));
}

void V8ToV9DatabaseConvertor::closeDatabases()
{
    for (QSqlDatabase *database : {&m_v8Database, &m_v9Database}) {
        // A handle that was never set up, or was reset by an earlier call, is invalid and skipped.
        // One whose open() failed is still valid if its driver was loaded, so its connection is
        // removed too.
        if (!database->isValid())
            continue;
        // The name is read first because the handle loses it when it is reset. The reset in turn
        // must precede removeDatabase, which warns that the connection is still in use as long as
        // a handle refers to it.
        const QString connectionName = database->connectionName();
        database->close();
        *database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

void V8ToV9DatabaseConvertor::convertIdCounterTable()
{
    // The counters can be copied as they are because the conversion also keeps the ids of all
    // rows, so they still agree with the tables.
    const QStringList columns = {QStringLiteral("ENTITY_TYPE"), QStringLiteral("NEXT_ENTITY_ID")};
    convertTable(m_v8Database, m_v9Database, QStringLiteral("ID_COUNTER"), columns, columns,
        copyColumns(columns.size()));
}

void V8ToV9DatabaseConvertor::convertRoomTable()
{
    convertTable(m_v8Database, m_v9Database, QStringLiteral("ROOM"),
        {QStringLiteral("ROOM_ID"), QStringLiteral("ROOM_TYPE"), QStringLiteral("ROOM_NAME"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        {QStringLiteral("ROOM_ID"), QStringLiteral("ROOM_TYPE"), QStringLiteral("ROOM_NAME"),
            QStringLiteral("PROPERTIES"), QStringLiteral("CREATED_UTC_MILLIS"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        [](const QSqlQuery &row) {
            // No creation time is selected from the old table, but the new column is NOT NULL, so
            // the last modification time fills both. A row (7, 1, "Sales", 1000) becomes (7, 1,
            // "Sales", NULL, 1000, 1000).
            return QVariantList {
                row.value(0), row.value(1), row.value(2), nullBytes(), row.value(3), row.value(3)};
        });
}

void V8ToV9DatabaseConvertor::convertUserTable()
{
    convertTable(m_v8Database, m_v9Database, QStringLiteral("USER"),
        {QStringLiteral("USER_ID"), QStringLiteral("USER_NAME"), QStringLiteral("PASSWORD_HASH"),
            QStringLiteral("ACCOUNT_STATUS"), QStringLiteral("USER_ROLES"), QStringLiteral("PROFILE_FIELDS"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        {QStringLiteral("USER_ID"), QStringLiteral("USER_NAME"), QStringLiteral("PASSWORD_HASH"),
            QStringLiteral("ACCOUNT_STATUS"), QStringLiteral("IS_ADMIN"), QStringLiteral("PROPERTIES"),
            QStringLiteral("CREATED_UTC_MILLIS"), QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        [](const QSqlQuery &row) {
            // Only the lowest bit of the old role mask survives. A mask of 5 (binary 101) gives 1,
            // a mask of 4 gives 0, and NULL reads as 0.
            const int isAdmin = (row.value(4).toLongLong() & 1) != 0 ? 1 : 0;
            // A profile that cannot be decoded yields default properties, so the account itself is
            // still carried over with its name and password hash.
            const UserProperties properties
                = userPropsFromSerializedProfileFields(row.value(5).toByteArray());
            return QVariantList {row.value(0), row.value(1), row.value(2), row.value(3), isAdmin,
                properties.toByteArray(), row.value(6), row.value(6)};
        });
}

void V8ToV9DatabaseConvertor::convertUserToRoomRelationTable()
{
    convertTable(m_v8Database, m_v9Database, QStringLiteral("USER_TO_ROOM_RELATION"),
        {QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID"), QStringLiteral("STATE")},
        {QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID"), QStringLiteral("PROPERTIES")},
        [](const QSqlQuery &row) {
            // The old column packs four flags into one number, each tested on its own. A state of
            // 5 is 4 + 1: the relation is pinned and the user is a moderator, while archived and
            // muted stay off.
            const int state = row.value(2).toInt();
            UserToRoomRelationProperties properties;
            properties.m_isModerator = (state & 1) != 0;
            properties.m_isArchived = (state & 2) != 0;
            properties.m_isPinned = (state & 4) != 0;
            properties.m_isNotificationsMuted = (state & 8) != 0;
            return QVariantList {row.value(0), row.value(1), properties.toByteArray()};
        });
}

void V8ToV9DatabaseConvertor::convertUserPictureTable()
{
    convertTable(m_v8Database, m_v9Database, QStringLiteral("USER_PICTURE"),
        {QStringLiteral("USER_ID"), QStringLiteral("USER_PICTURE_DATA"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        {QStringLiteral("USER_ID"), QStringLiteral("IMAGE_DATA"), QStringLiteral("PROPERTIES"),
            QStringLiteral("CREATED_UTC_MILLIS"), QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        [](const QSqlQuery &row) {
            // Pictures get a serialized default record as PROPERTIES, unlike rooms, which get
            // NULL. The modification time again serves as the creation time.
            return QVariantList {row.value(0), row.value(1), UserPictureProperties().toByteArray(),
                row.value(2), row.value(2)};
        });
}

void V8ToV9DatabaseConvertor::convertTextMessageTable()
{
    // The parent message id carries no foreign key in the new table, so the order of the rows does
    // not matter: a reply may be inserted before the message it answers.
    convertTable(m_v8Database, m_v9Database, QStringLiteral("TEXT_MESSAGE"),
        {QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID"),
            QStringLiteral("PARENT_TEXT_MESSAGE_ID"), QStringLiteral("CONTENT_TYPE"),
            QStringLiteral("CONTENT"), QStringLiteral("PRIORITY"), QStringLiteral("METADATA"),
            QStringLiteral("CREATED_UTC_MILLIS"), QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        {QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID"),
            QStringLiteral("PARENT_TEXT_MESSAGE_ID"), QStringLiteral("TEXT_MESSAGE_TYPE"),
            QStringLiteral("TEXT_MARKUP_TYPE"), QStringLiteral("TEXT_MESSAGE_TEXT"),
            QStringLiteral("PROPERTIES"), QStringLiteral("CREATED_UTC_MILLIS"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        [](const QSqlQuery &row) {
            // Plain text is the fallback. Content types 2, 3 and 4 select another markup, and any
            // other number, or a value that does not convert to one, stays plain.
            TextMarkupType markup = TextMarkupType::TextPlain;
            switch (row.value(4).toInt()) {
            case 2:
                markup = TextMarkupType::TextHtml;
                break;
            case 3:
                markup = TextMarkupType::TextMarkdown;
                break;
            case 4:
                markup = TextMarkupType::TextCode;
                break;
            default:
                break;
            }
            // The content is taken as bytes and decoded explicitly, so the new TEXT column
            // receives a string. Invalid UTF-8 sequences turn into replacement characters and do
            // not stop the conversion.
            const QString text = QString::fromUtf8(row.value(5).toByteArray());
            TextMessageProperties properties;
            properties.m_priority = TextMessagePriority::fromInt(row.value(6).toInt());
            // Type and priority are set before the metadata is processed, because that step
            // changes only what it can read. A message with unreadable metadata is kept as a
            // regular one with its priority.
            TextMessageType type = TextMessageType::Regular;
            processSerializedTextMessageMetadata(row.value(7).toByteArray(), &type, &properties);
            return QVariantList {row.value(0), row.value(1), row.value(2), row.value(3), int(type.value()),
                int(markup.value()), text, properties.toByteArray(), row.value(8), row.value(9)};
        });
}

void V8ToV9DatabaseConvertor::convertAttachmentTable()
{
    convertTable(m_v8Database, m_v9Database, QStringLiteral("ATTACHMENT"),
        {QStringLiteral("ATTACHMENT_ID"), QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("ROOM_ID"),
            QStringLiteral("ATTACHMENT_STATE"), QStringLiteral("FILE_NAME"), QStringLiteral("FILE_SIZE"),
            QStringLiteral("FILE_CHECKSUM"), QStringLiteral("FILE_METADATA"), QStringLiteral("HAS_THUMBNAIL"),
            QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        {QStringLiteral("ATTACHMENT_ID"), QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("ROOM_ID"),
            QStringLiteral("ATTACHMENT_STATE"), QStringLiteral("FILE_NAME"), QStringLiteral("FILE_SIZE"),
            QStringLiteral("FILE_CHECKSUM"), QStringLiteral("PROPERTIES"),
            QStringLiteral("CREATED_UTC_MILLIS"), QStringLiteral("LAST_MODIFIED_UTC_MILLIS")},
        [](const QSqlQuery &row) {
            AttachmentProperties properties;
            // The flag was a column of its own and moves into the properties blob. Anything but 0
            // sets it, and NULL reads as 0.
            properties.m_hasThumbnail = row.value(8).toInt() != 0;
            return QVariantList {row.value(0), row.value(1), row.value(2), row.value(3), row.value(4),
                row.value(5), row.value(6), properties.toByteArray(), row.value(9), row.value(9)};
        });
}

void V8ToV9DatabaseConvertor::convertAttachmentDownloadTaskTable()
{
    const QStringList columns
        = {QStringLiteral("ATTACHMENT_ID"), QStringLiteral("FILE_PATH_NAME"), QStringLiteral("STATE")};
    convertTable(m_v8Database, m_v9Database, QStringLiteral("ATTACHMENT_DOWNLOAD_TASK"), columns, columns,
        copyColumns(columns.size()));
}

void V8ToV9DatabaseConvertor::convertAttachmentUploadTaskTable()
{
    const QStringList columns
        = {QStringLiteral("ATTACHMENT_ID"), QStringLiteral("FILE_PATH_NAME"), QStringLiteral("STATE")};
    convertTable(m_v8Database, m_v9Database, QStringLiteral("ATTACHMENT_UPLOAD_TASK"), columns, columns,
        copyColumns(columns.size()));
}

void V8ToV9DatabaseConvertor::convertLocalDataItemTable()
{
    const QStringList columns
        = {QStringLiteral("LOCAL_DATA_ITEM_ID"), QStringLiteral("DATA_TYPE"), QStringLiteral("DATA")};
    // DATA is passed on as raw bytes without being decoded, so whatever reads it in schema 9 meets
    // the old encoding.
    convertTable(m_v8Database, m_v9Database, QStringLiteral("LOCAL_DATA_ITEM"), columns, columns,
        copyColumns(columns.size()));
}

void V8ToV9DatabaseConvertor::convertServerPropertyTable()
{
    const QStringList columns = {QStringLiteral("TYPE"), QStringLiteral("DATA")};
    convertTable(m_v8Database, m_v9Database, QStringLiteral("SERVER_PROPERTY"), columns, columns,
        copyColumns(columns.size()));
}

UserProperties V8ToV9DatabaseConvertor::userPropsFromSerializedProfileFields(
    const QByteArray &serializedProfileFields)
{
    // The blob is a list of byte arrays, each of which is again a serialized list: the field type
    // at index 0 and its value at index 1. A field (4, "Smith") ends up in texts[4] and from there
    // in the last name.
    ArgList fields;
    if (!ArgList::fromByteArray(serializedProfileFields, &fields)) {
        qWarning() << "Invalid serialized profile fields data";
        return UserProperties();
    }

    // Indexed directly by field type, hence the one extra element for the unused slot 0. The slots
    // of types that belong to the other array, or to the date, remain empty.
    QString texts[JobDescriptionField + 1];
    QStringList lists[PostalAddressesField + 1];
    // Stands for "no date given".
    qint64 dateOfBirth = -1;

    for (qsizetype i = 0; i < fields.size(); ++i) {
        QByteArray fieldBytes;
        if (!fields.getByteArray(i, &fieldBytes)) {
            qWarning() << "Serialized profile field at" << i << "has incorrect type";
            // A damaged field is skipped with a warning and the rest of the profile is still read.
            // When a type occurs twice, the later readable text or list replaces the earlier one.
            continue;
        }
        ArgList field;
        if (!ArgList::fromByteArray(fieldBytes, &field)) {
            qWarning() << "Failed to deserialize profile field at" << i;
            continue;
        }
        qint16 type = 0;
        // This range check protects the array accesses below, which use the type as an index
        // without testing it again.
        if (!field.getInt16(0, &type) || type < TitleField || type > PostalAddressesField) {
            qWarning() << "Invalid type of profile field at" << i;
            continue;
        }
        bool valueRead = false;
        if (type == DateOfBirthField) {
            valueRead = field.getInt64(1, &dateOfBirth);
        } else if (type >= PhoneNumbersField) {
            // Reading into a local value first keeps an earlier value of the same type intact when
            // this one has the wrong type.
            QStringList value;
            valueRead = field.getStringList(1, &value);
            if (valueRead)
                lists[type] = value;
        } else {
            QString value;
            valueRead = field.getString(1, &value);
            if (valueRead)
                texts[type] = value;
        }
        if (!valueRead)
            qWarning() << "Invalid value of profile field at" << i;
    }

    UserProperties properties;
    properties.m_title = texts[TitleField];
    properties.m_firstName = texts[FirstNameField];
    properties.m_middleName = texts[MiddleNameField];
    properties.m_lastName = texts[LastNameField];
    properties.m_nickname = texts[NicknameField];
    // The test for -1 is needed in addition to the limits, because -1 lies between them and would
    // otherwise become a real date.
    if (dateOfBirth != -1 && dateOfBirth >= minJulianDay && dateOfBirth <= maxJulianDay)
        properties.m_dateOfBirth = QDate::fromJulianDay(dateOfBirth);
    properties.m_jobTitle = texts[JobTitleField];
    properties.m_jobDepartment = texts[JobDepartmentField];
    properties.m_jobDescription = texts[JobDescriptionField];
    properties.m_phoneNumbers = lists[PhoneNumbersField];
    properties.m_socialProfileUrls = lists[SocialProfileUrlsField];
    properties.m_postalAddresses = lists[PostalAddressesField];
    // The new record takes a single address, so only the first of the list is kept. value(0)
    // returns an empty string when the list is empty, where at(0) would be out of range.
    properties.setEmailAddress(lists[EmailAddressesField].value(0));
    return properties;
}

// Both output parameters must be initialised by the caller, since entries that are absent or
// unreadable leave them as they are.
void V8ToV9DatabaseConvertor::processSerializedTextMessageMetadata(
    const QByteArray &serializedMetadata, TextMessageType *type, TextMessageProperties *properties)
{
    ArgList metadata;
    if (!ArgList::fromByteArray(serializedMetadata, &metadata)) {
        qWarning() << "Incorrect serialized message metadata data";
        return;
    }

    // Keys and values alternate in one flat list: with four elements the keys are at 0 and 2 and
    // their values at 1 and 3. Skipping a bad key therefore also skips its value, and reading goes
    // on with the next pair.
    for (qsizetype keyIndex = 0; keyIndex < metadata.size(); keyIndex += 2) {
        const qsizetype valueIndex = keyIndex + 1;
        qint8 key = 0;
        if (!metadata.getInt8(keyIndex, &key) || key < 1 || key > 6) {
            qWarning() << "Incorrect metadata type at" << keyIndex;
            continue;
        }
        bool valueRead = false;
        // Each key has its own value type, and the getter must match it: 16 bits for the message
        // type, 8 for issue status and issue type, 64 for the assignee. A mismatch is reported
        // after the switch and changes nothing.
        switch (key) {
        case 1: {
            qint16 value = 0;
            valueRead = metadata.getInt16(valueIndex, &value);
            if (valueRead)
                *type = TextMessageType::fromInt(value);
            break;
        }
        case 2: {
            QByteArray value;
            valueRead = metadata.getByteArray(valueIndex, &value);
            if (valueRead) {
                const DateTimeDuration duration = DateTimeDuration::fromByteArray(value);
                // A null duration is not stored, so it cannot replace one that was read before.
                if (!duration.isNull())
                    properties->m_dateTimeDuration = duration;
            }
            break;
        }
        case 3: {
            qint8 value = 0;
            valueRead = metadata.getInt8(valueIndex, &value);
            if (valueRead)
                properties->m_issueStatus = IssueStatus::fromInt(value);
            break;
        }
        case 4: {
            qint8 value = 0;
            valueRead = metadata.getInt8(valueIndex, &value);
            if (valueRead)
                properties->m_issueType = IssueType::fromInt(value);
            break;
        }
        case 5: {
            qint64 value = 0;
            valueRead = metadata.getInt64(valueIndex, &value);
            // The old format holds one assignee per entry, while the new field takes several: 42
            // becomes {42}. A repeated key replaces the assignee and does not add to it.
            if (valueRead)
                properties->m_issueAssignees = {value};
            break;
        }
        // The value is a further serialized list, which is decoded into the same properties
        // object.
        case 6: {
            QByteArray value;
            valueRead = metadata.getByteArray(valueIndex, &value);
            if (valueRead)
                processSerializedTextMessageMetadataProperties(value, properties);
            break;
        }
        default:
            break;
        }
        if (!valueRead)
            qWarning() << "Incorrect metadata value type at" << valueIndex;
    }
}

void V8ToV9DatabaseConvertor::processSerializedTextMessageMetadataProperties(
    const QByteArray &serializedProperties, TextMessageProperties *properties)
{
    ArgList metadataProperties;
    if (!ArgList::fromByteArray(serializedProperties, &metadataProperties)) {
        qWarning() << "Incorrect metadata properties data";
        return;
    }

    // The same alternating layout as the metadata around it, but here the keys are 16 bits wide
    // and each value is a byte array whose content depends on the key.
    for (qsizetype keyIndex = 0; keyIndex < metadataProperties.size(); keyIndex += 2) {
        qint16 key = 0;
        // Key 3 passes this check and is then left out without a warning, whereas a key outside 1
        // to 3 is reported.
        if (!metadataProperties.getInt16(keyIndex, &key) || key < 1 || key > 3) {
            qWarning() << "Incorrect property key type at" << keyIndex;
            continue;
        }
        QByteArray value;
        if (!metadataProperties.getByteArray(keyIndex + 1, &value)) {
            qWarning() << "Incorrect property data type at" << keyIndex;
            continue;
        }
        if (key == 1) {
            // The bytes are a bare 64-bit number and not a serialized list, so they are read
            // directly. If too few bytes are there, the field keeps its previous value.
            ByteArrayReader reader(value);
            qint64 lastEditedUtcMillis = 0;
            if (reader.readInt64(&lastEditedUtcMillis))
                properties->m_lastEditedUtcMillis = lastEditedUtcMillis;
            else
                qWarning() << "Failed to read last edited timestamp";
        } else if (key == 2) {
            const TextMessageReadTimestamps readTimestamps = TextMessageReadTimestamps::fromByteArray(value);
            // An empty result leaves the property untouched.
            if (!readTimestamps.isEmpty())
                properties->m_textMessageReadTimestamps = readTimestamps;
        }
    }
}
