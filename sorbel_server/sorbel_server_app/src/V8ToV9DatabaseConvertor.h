#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class TextMessageProperties;
class TextMessageType;
class UserProperties;

// Turns the database of the previous release (schema 8, "sorbel_server_database_v8.db") into
// the current one (schema 9, "sorbel_server_database_v9.db") once, at start-up, before the
// storage opens the database. The old file is only read and stays in place.
//
// The new database is written into a temporary file beside it, in one transaction with
// foreign keys enforced, and renamed into place only after the transaction was committed;
// so a failed or interrupted conversion never leaves a half-written database behind, and the
// next start tries again from the beginning. A temporary file left behind by an earlier
// start is removed first.
//
// The reading and writing use the framework's SQL module with its "QSQLITE" driver, one
// connection per file, named by the file's path.
class V8ToV9DatabaseConvertor
{
public:
    static const QString v8DatabaseFileName;
    static const QString v9DatabaseFileName;
    // The file the conversion writes before it is renamed to the schema-9 name.
    static const QString temporaryDatabaseFileName;

    V8ToV9DatabaseConvertor() = default;
    ~V8ToV9DatabaseConvertor();

    V8ToV9DatabaseConvertor(const V8ToV9DatabaseConvertor &) = delete;
    V8ToV9DatabaseConvertor &operator=(const V8ToV9DatabaseConvertor &) = delete;

    // True when there was nothing to convert (no folder, no schema-8 file, or the schema-9
    // file exists) or the conversion succeeded; false when it failed (logged, and nothing of
    // the new database left behind).
    bool tryToConvertIfNotExists(const QString &storageDir);

    // The profile of a schema-8 user: a list of byte-array entries, each a list of the Int16
    // field type and its value. Defects are logged at Warning and skip the entry.
    static UserProperties userPropsFromSerializedProfileFields(const QByteArray &serializedProfileFields);
    // Applies a schema-8 message metadata blob (pairs of an Int8 key and a value) to the type
    // and properties; changes only what the blob carries.
    static void processSerializedTextMessageMetadata(
        const QByteArray &serializedMetadata, TextMessageType *type, TextMessageProperties *properties);
    // Applies a metadata-properties blob (pairs of an Int16 key and a byte array).
    static void processSerializedTextMessageMetadataProperties(
        const QByteArray &serializedProperties, TextMessageProperties *properties);

private:
    void createTables();
    void convertTables();
    void closeDatabases();

    void convertIdCounterTable();
    void convertRoomTable();
    void convertUserTable();
    void convertUserToRoomRelationTable();
    void convertUserPictureTable();
    void convertTextMessageTable();
    void convertAttachmentTable();
    void convertAttachmentDownloadTaskTable();
    void convertAttachmentUploadTaskTable();
    void convertLocalDataItemTable();
    void convertServerPropertyTable();

    QSqlDatabase m_v8Database;
    QSqlDatabase m_v9Database;
};
