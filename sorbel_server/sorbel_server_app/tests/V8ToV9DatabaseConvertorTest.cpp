/*
 * Checks the conversion of a schema-8 SQLite database into a schema-9 one at two levels. The
 * ProfileFieldsTest and MessageMetadataTest cases hand serialized blobs straight to the
 * convertor's static functions and compare the resulting properties and the logged warnings. The
 * ConversionTest cases prepare files in a temporary folder, run the whole conversion on that
 * folder and look at what it leaves there, reading a finished database through Schema9Reader. A
 * LogCapture has to exist before the call whose lines it is to hold, and each Schema8Database
 * lives in a scope that ends before the conversion starts.
 */
#include "V8ToV9DatabaseConvertor.h"
#include "Schema8Database.h"

#include "AttachmentProperties.h"
#include "TextMessageProperties.h"
#include "TextMessageType.h"
#include "UserProperties.h"
#include "UserToRoomRelationProperties.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

// Builds one serialized profile field: the int16 type followed by whatever appendValue writes. The
// callback lets a test write a value of the wrong kind, or none, to reach the defect paths.
QByteArray profileField(qint16 type, const std::function<void(ArgList &)> &appendValue)
{
    ArgList field;
    field.appendInt16(type);
    appendValue(field);
    return field.toByteArray();
}

// Wraps the fields as the outer list of the blob, in which each entry is a byte array that holds a
// list of its own.
QByteArray listOfByteArrays(const QList<QByteArray> &entries)
{
    ArgList list;
    for (const QByteArray &entry : entries)
        list.appendByteArray(entry);
    return list.toByteArray();
}

// Rows of a schema-9 file, read through a connection of its own.
class Schema9Reader
{
public:
    // The "schema9:" prefix keeps the connection's name apart from the bare file paths that
    // ConstraintViolationLeavesNothingBehind looks up. Use one reader per file at a time: Qt
    // replaces a connection when another is added under the same name.
    explicit Schema9Reader(const QString &filePath)
        : m_connectionName("schema9:" + filePath)
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", m_connectionName);
        database.setDatabaseName(filePath);
        database.open();
    }
    ~Schema9Reader()
    {
        // The false argument keeps Qt from reopening the connection just to close it. The handle
        // is a temporary that is gone at the end of this statement, as removeDatabase() wants no
        // handle of the connection left in use.
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }

    // The rows of the statement, each a list of its values.
    QList<QVariantList> rows(const QString &statement) const
    {
        QList<QVariantList> result;
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        // A failing statement marks the test as failed but does not stop it; next() then returns
        // false and the result is an empty list.
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            result.append(row);
        }
        return result;
    }

private:
    QString m_connectionName;
};

// Gives each test a temporary folder of its own that stands for the server's storage folder, since
// gtest makes a new fixture object for every test.
class ConversionTest : public ::testing::Test
{
protected:
    QString v8Path() const { return m_folder.filePath(V8ToV9DatabaseConvertor::v8DatabaseFileName); }
    QString v9Path() const { return m_folder.filePath(V8ToV9DatabaseConvertor::v9DatabaseFileName); }
    QString temporaryPath() const
    {
        return m_folder.filePath(V8ToV9DatabaseConvertor::temporaryDatabaseFileName);
    }

    bool convert()
    {
        // A new convertor for each call, so that a repeated conversion can rely on nothing but the
        // files in the folder.
        V8ToV9DatabaseConvertor convertor;
        return convertor.tryToConvertIfNotExists(m_folder.path());
    }

    // Nothing of a schema-9 database may be left in the folder.
    void expectNoSchema9Files() const
    {
        // The match is by prefix, so side files of the old database, such as one ending in
        // "-journal", are accepted too. An empty folder also passes.
        const QStringList files = QDir(m_folder.path()).entryList(QDir::Files);
        for (const QString &file : files)
            EXPECT_TRUE(file.startsWith("sorbel_server_database_v8.db")) << file.toStdString();
    }

    test_support::TemporaryFolder m_folder;
};

} // namespace

// The blob read by hand: 18 starts a byte array, 0B000000 is its length 11 in little-endian order.
// Inside, 04 starts an int16 with the value 2, the first name's type, and 1A starts a string of
// length 3, the bytes 61 62 63, "abc".
TEST(ProfileFieldsTest, WorkedExampleGivesTheFirstName)
{
    test_support::LogCapture log;
    const UserProperties properties = V8ToV9DatabaseConvertor::userPropsFromSerializedProfileFields(
        QByteArray::fromHex("180B000000040200"
                            "1A03000000616263"));
    EXPECT_EQ(properties.m_firstName, "abc");
    EXPECT_TRUE(properties.m_title.isEmpty());
    EXPECT_FALSE(properties.m_dateOfBirth.isValid());
    // Without an e-mail field the list still holds one empty address; it is not an empty list.
    EXPECT_EQ(properties.m_emailAddresses, QStringList {""});
    EXPECT_TRUE(log.lines().isEmpty());
}

// One blob carries every known type and then five defects. A defect costs only its own entry: each
// is logged with its position and reading goes on behind it.
TEST(ProfileFieldsTest, EveryFieldTypeAndItsDefects)
{
    // These helpers return closures that keep the value by copy, because profileField() calls them
    // only after text() or texts() has returned.
    const auto text = [](const char *value) { return [value](ArgList &list) { list.appendString(value); }; };
    const auto texts
        = [](QStringList value) { return [value](ArgList &list) { list.appendStringList(value); }; };
    ArgList notAByteArray;
    const QByteArray blob = [&] {
        ArgList list;
        list.appendByteArray(profileField(1, text("Dr.")));
        // A second field of type 1: the later one wins, so the title ends as "Prof." and not
        // "Dr.".
        list.appendByteArray(profileField(1, text("Prof.")));
        list.appendByteArray(profileField(2, text("Ada")));
        list.appendByteArray(profileField(3, text("M")));
        list.appendByteArray(profileField(4, text("Lovelace")));
        list.appendByteArray(profileField(5, text("ada")));
        // The date is stored as a Julian day number; 2451545 is 1 January 2000.
        list.appendByteArray(profileField(6, [](ArgList &l) { l.appendInt64(2451545); }));
        list.appendByteArray(profileField(7, text("Engineer")));
        list.appendByteArray(profileField(8, text("R&D")));
        list.appendByteArray(profileField(9, text("Builds")));
        list.appendByteArray(profileField(10, texts({"+1", "+2"})));
        list.appendByteArray(profileField(11, texts({"a@x.org", "b@x.org", "c@x.org"})));
        list.appendByteArray(profileField(12, texts({"https://x.org/ada"})));
        list.appendByteArray(profileField(13, texts({"1 Main St"})));
        // The numbers behind these entries are their zero-based positions in the outer list, which
        // the expected warnings repeat. They shift when an entry is added or removed above.
        list.appendByteArray(profileField(14, text("unknown"))); // 14
        list.appendInt32(5); // 15
        list.appendByteArray("not a list"); // 16
        // Types 2 and 4 were already read with good values. The bad repeats must not clear them:
        // the first name stays "Ada" and the last name "Lovelace".
        list.appendByteArray(profileField(2, [](ArgList &l) { l.appendInt32(1); })); // 17
        list.appendByteArray(profileField(4, [](ArgList &) {})); // 18
        return list.toByteArray();
    }();

    test_support::LogCapture log;
    const UserProperties properties = V8ToV9DatabaseConvertor::userPropsFromSerializedProfileFields(blob);
    EXPECT_EQ(properties.m_title, "Prof.");
    EXPECT_EQ(properties.m_firstName, "Ada");
    EXPECT_EQ(properties.m_middleName, "M");
    EXPECT_EQ(properties.m_lastName, "Lovelace");
    EXPECT_EQ(properties.m_nickname, "ada");
    EXPECT_EQ(properties.m_dateOfBirth, QDate(2000, 1, 1));
    EXPECT_EQ(properties.m_jobTitle, "Engineer");
    EXPECT_EQ(properties.m_jobDepartment, "R&D");
    EXPECT_EQ(properties.m_jobDescription, "Builds");
    EXPECT_EQ(properties.m_phoneNumbers, QStringList({"+1", "+2"}));
    EXPECT_EQ(properties.m_emailAddresses, QStringList {"a@x.org"});
    EXPECT_EQ(properties.m_socialProfileUrls, QStringList {"https://x.org/ada"});
    EXPECT_EQ(properties.m_postalAddresses, QStringList {"1 Main St"});

    const QStringList warnings = [&] {
        QStringList result;
        // Only warnings are collected, so the comparison below fixes their number and order but
        // says nothing about lines of other kinds.
        for (const auto &line : log.lines())
            if (line.type == QtWarningMsg)
                result.append(line.text);
        return result;
    }();
    EXPECT_EQ(warnings,
        QStringList({"Invalid type of profile field at 14",
            "Serialized profile field at 15 has incorrect type", "Failed to deserialize profile field at 16",
            "Invalid value of profile field at 17", "Invalid value of profile field at 18"}));
}

// An empty blob counts as a profile without fields: it is quiet and gives the one empty e-mail
// address. An unreadable blob is logged and gives untouched default properties, whose address list
// is empty.
TEST(ProfileFieldsTest, EmptyOrUnreadableBlobsAndDatesOutOfRange)
{
    test_support::LogCapture log;
    const UserProperties empty = V8ToV9DatabaseConvertor::userPropsFromSerializedProfileFields(QByteArray());
    EXPECT_EQ(empty.m_emailAddresses, QStringList {""});
    EXPECT_FALSE(empty.m_dateOfBirth.isValid());
    EXPECT_TRUE(log.lines().isEmpty());

    const UserProperties garbage = V8ToV9DatabaseConvertor::userPropsFromSerializedProfileFields("\xff\x01");
    EXPECT_EQ(garbage, UserProperties());
    EXPECT_TRUE(garbage.m_emailAddresses.isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, "Invalid serialized profile fields data"));

    // The last two values lie one day beyond either end of the range that QDate can hold. -1 lies
    // within that range, yet it must not give a date either.
    for (const qint64 julianDay : {qint64(-1), qint64(784354017365), qint64(-784350574880)}) {
        const UserProperties properties = V8ToV9DatabaseConvertor::userPropsFromSerializedProfileFields(
            listOfByteArrays({profileField(6, [julianDay](ArgList &l) { l.appendInt64(julianDay); })}));
        EXPECT_FALSE(properties.m_dateOfBirth.isValid()) << julianDay;
    }
}

TEST(MessageMetadataTest, WorkedExamplesOfTypeAndLastEditedTime)
{
    test_support::LogCapture log;
    TextMessageType type = TextMessageType::Regular;
    TextMessageProperties properties;
    // The blob is a flat list of keys and values: 02 starts the int8 key 1, 04 the int16 value
    // whose bytes 00 01 are 256 in little-endian order, the type Issue. The type goes to its own
    // output and leaves the properties at their defaults.
    V8ToV9DatabaseConvertor::processSerializedTextMessageMetadata(
        QByteArray::fromHex("0201040001"), &type, &properties);
    EXPECT_EQ(type, TextMessageType::Issue);
    EXPECT_EQ(properties, TextMessageProperties());

    // The nested properties use int16 keys and byte array values. Here key 1 comes with 8 bytes,
    // and E8 03 followed by zeros is the little-endian 64-bit number 1000.
    V8ToV9DatabaseConvertor::processSerializedTextMessageMetadataProperties(
        QByteArray::fromHex("04010018080000"
                            "00E803000000000000"),
        &properties);
    EXPECT_EQ(properties.m_lastEditedUtcMillis, 1000);
    EXPECT_TRUE(log.lines().isEmpty());
}

// Positions in the warnings count keys and values alike from zero, so a pair takes two. The nested
// list sits under key 6 at position 12, which is why its three warnings come before those of the
// outer list from 14 on.
TEST(MessageMetadataTest, EveryKeyAndItsDefects)
{
    ArgList readTimestamps;
    QByteArray readTimestampBytes = TextMessageReadTimestamps({{5, 1000}, {7, 1005}}).toByteArray();
    ArgList metadataProperties;
    metadataProperties.appendInt16(2);
    metadataProperties.appendByteArray(readTimestampBytes);
    // Key 3 is known but has no effect: it appears in no warning and changes no expected property,
    // unlike the unknown key 4 below.
    metadataProperties.appendInt16(3);
    metadataProperties.appendByteArray("ignored");
    metadataProperties.appendInt16(4); // 4: unknown key
    metadataProperties.appendByteArray("x");
    // The value at 7 is the wrong one, but the warning names 6, the position of its key. In the
    // outer list a bad value is reported at its own position, such as 19.
    metadataProperties.appendInt16(1); // 6: no byte array
    metadataProperties.appendInt32(1);
    // The time needs 8 bytes and gets 4, so it is not read and m_lastEditedUtcMillis stays 0.
    metadataProperties.appendInt16(1); // 8: too short
    metadataProperties.appendByteArray("1234");

    ArgList metadata;
    metadata.appendInt8(1);
    metadata.appendInt16(512);
    // An empty byte array under key 2 is accepted without a warning and leaves the duration null.
    metadata.appendInt8(2);
    metadata.appendByteArray(QByteArray());
    metadata.appendInt8(3);
    metadata.appendInt8(3);
    metadata.appendInt8(4);
    metadata.appendInt8(3);
    metadata.appendInt8(5);
    metadata.appendInt64(41);
    // The repeated key 5 replaces the assignee instead of adding one: the result is 42 alone, not
    // 41 and 42.
    metadata.appendInt8(5);
    metadata.appendInt64(42);
    metadata.appendInt8(6);
    metadata.appendByteArray(metadataProperties.toByteArray());
    metadata.appendInt8(7); // 14: unknown key
    metadata.appendInt8(0);
    metadata.appendInt16(1); // 16: key of another kind
    metadata.appendInt16(0);
    // The bad repeat of key 1 must not undo the earlier good one, so the type stays Meeting.
    metadata.appendInt8(1); // 18, 19: value of another kind
    metadata.appendString("Issue");
    metadata.appendInt8(5); // 20, 21: value missing

    test_support::LogCapture log;
    TextMessageType type = TextMessageType::Regular;
    TextMessageProperties properties;
    V8ToV9DatabaseConvertor::processSerializedTextMessageMetadata(metadata.toByteArray(), &type, &properties);
    EXPECT_EQ(type, TextMessageType::Meeting);
    EXPECT_TRUE(properties.m_dateTimeDuration.isNull());
    EXPECT_EQ(properties.m_issueStatus, IssueStatus::InProgress);
    EXPECT_EQ(properties.m_issueType, IssueType::Bug);
    EXPECT_EQ(properties.m_issueAssignees, QList<qint64> {42});
    EXPECT_EQ(properties.m_textMessageReadTimestamps, TextMessageReadTimestamps({{5, 1000}, {7, 1005}}));
    EXPECT_EQ(properties.m_lastEditedUtcMillis, 0);

    QStringList warnings;
    for (const auto &line : log.lines())
        if (line.type == QtWarningMsg)
            warnings.append(line.text);
    EXPECT_EQ(warnings,
        QStringList({"Incorrect property key type at 4", "Incorrect property data type at 6",
            "Failed to read last edited timestamp", "Incorrect metadata type at 14",
            "Incorrect metadata type at 16", "Incorrect metadata value type at 19",
            "Incorrect metadata value type at 21"}));
}

// Empty metadata is normal and quiet. A single byte that is not a whole list is logged by either
// function, with a different message for each, and the outputs keep the values they had before the
// call.
TEST(MessageMetadataTest, EmptyAndUnreadableBlobs)
{
    test_support::LogCapture log;
    TextMessageType type = TextMessageType::Regular;
    TextMessageProperties properties;
    V8ToV9DatabaseConvertor::processSerializedTextMessageMetadata(QByteArray(), &type, &properties);
    EXPECT_TRUE(log.lines().isEmpty());
    V8ToV9DatabaseConvertor::processSerializedTextMessageMetadata("\x01", &type, &properties);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Incorrect serialized message metadata data"));
    V8ToV9DatabaseConvertor::processSerializedTextMessageMetadataProperties("\x01", &properties);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Incorrect metadata properties data"));
    EXPECT_EQ(type, TextMessageType::Regular);
    EXPECT_EQ(properties, TextMessageProperties());
}

TEST_F(ConversionTest, NothingToConvert)
{
    test_support::LogCapture log;
    V8ToV9DatabaseConvertor convertor;
    // A folder that does not exist is no error: there is nothing to convert, so the server may go
    // on.
    EXPECT_TRUE(convertor.tryToConvertIfNotExists(m_folder.filePath("missing")));
    EXPECT_TRUE(convert());
    EXPECT_TRUE(QDir(m_folder.path()).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());

    // Both files: the schema-9 file is used as it is, the old file stays.
    m_folder.writeFile(V8ToV9DatabaseConvertor::v8DatabaseFileName, "old");
    // The text "old" is not a database and converting it would fail, so a true result with a quiet
    // log shows that no conversion was tried. The size 3 is that of "new", still in place.
    m_folder.writeFile(V8ToV9DatabaseConvertor::v9DatabaseFileName, "new");
    EXPECT_TRUE(convert());
    EXPECT_TRUE(QFileInfo::exists(v8Path()));
    EXPECT_EQ(QFileInfo(v9Path()).size(), 3);
    EXPECT_TRUE(log.lines().isEmpty());
}

// Follows the sample rows through all eleven tables, then checks the table count, the indexes and
// the order of the log lines. The ASSERTs on row counts guard the indexing that follows them.
TEST_F(ConversionTest, ConvertsEveryRow)
{
    {
        Schema8Database v8(v8Path());
        ASSERT_TRUE(v8.isValid());
        v8.fillWithSampleRows();
    }
    QFile v8File(v8Path());
    ASSERT_TRUE(v8File.open(QIODevice::ReadOnly));
    // The old file is compared byte for byte after the conversion, which may read it but not
    // change it.
    const QByteArray v8Bytes = v8File.readAll();
    v8File.close();

    test_support::LogCapture log;
    ASSERT_TRUE(convert());
    EXPECT_TRUE(QFileInfo::exists(v9Path()));
    EXPECT_FALSE(QFileInfo::exists(temporaryPath()));
    ASSERT_TRUE(v8File.open(QIODevice::ReadOnly));
    EXPECT_EQ(v8File.readAll(), v8Bytes);

    const Schema9Reader v9(v9Path());
    EXPECT_EQ(
        v9.rows("SELECT * FROM ID_COUNTER ORDER BY ENTITY_TYPE"), QList<QVariantList>({{1, 100}, {2, 200}}));
    EXPECT_EQ(v9.rows("SELECT ROOM_ID, ROOM_TYPE, ROOM_NAME, PROPERTIES IS NULL, CREATED_UTC_MILLIS, "
                      "LAST_MODIFIED_UTC_MILLIS FROM ROOM"),
        QList<QVariantList>({{10, 1, "General", 1, 5000, 5000}}));

    const QList<QVariantList> users
        = v9.rows("SELECT USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, "
                  "PROPERTIES, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS FROM USER "
                  "ORDER BY USER_ID");
    ASSERT_EQ(users.size(), 3);
    EXPECT_EQ(users[0].mid(0, 5), QVariantList({1, "admin", "hash1", 1, 1}));
    EXPECT_EQ(users[0].mid(6), QVariantList({6000, 6000}));
    UserProperties adminProperties;
    adminProperties.m_firstName = "abc";
    // Needed for the comparison to hold: as the profile blob names no address, the convertor
    // stores one empty address.
    adminProperties.setEmailAddress(QString());
    EXPECT_EQ(UserProperties::fromByteArray(users[0][5].toByteArray()), adminProperties);
    EXPECT_EQ(users[1][4], 0); // roles 2
    EXPECT_EQ(users[2][4], 0); // roles NULL
    EXPECT_EQ(UserProperties::fromByteArray(users[1][5].toByteArray()).m_emailAddresses, QStringList {""});

    const QList<QVariantList> memberships
        = v9.rows("SELECT USER_ID, ROOM_ID, PROPERTIES FROM USER_TO_ROOM_RELATION ORDER BY USER_ID");
    ASSERT_EQ(memberships.size(), 2);
    const auto membership = UserToRoomRelationProperties::fromByteArray(memberships[0][2].toByteArray());
    EXPECT_TRUE(membership.m_isModerator);
    EXPECT_FALSE(membership.m_isArchived);
    EXPECT_TRUE(membership.m_isPinned);
    EXPECT_FALSE(membership.m_isNotificationsMuted);
    const auto muted = UserToRoomRelationProperties::fromByteArray(memberships[1][2].toByteArray());
    // This row sets the two flags that the first row leaves clear and the other way round, so each
    // flag is seen in both states.
    EXPECT_TRUE(
        muted.m_isArchived && muted.m_isNotificationsMuted && !muted.m_isModerator && !muted.m_isPinned);

    EXPECT_EQ(
        v9.rows(
            "SELECT USER_ID, IMAGE_DATA, PROPERTIES IS NULL, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS "
            "FROM USER_PICTURE"),
        QList<QVariantList>({{1, QByteArray("PNG-BYTES"), 1, 7000, 7000}}));

    const QList<QVariantList> messages = v9.rows(
        "SELECT TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PARENT_TEXT_MESSAGE_ID, TEXT_MESSAGE_TYPE, "
        "TEXT_MARKUP_TYPE, TEXT_MESSAGE_TEXT, PROPERTIES, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS "
        "FROM TEXT_MESSAGE ORDER BY TEXT_MESSAGE_ID");
    ASSERT_EQ(messages.size(), 2);
    // 256 is the number that the metadata worked example reads as Issue; in the new schema it has
    // a column of its own.
    EXPECT_EQ(messages[0].mid(0, 7),
        QVariantList({100, 1, 10, 0, 256, 3, QString::fromUtf8("Hello *world* \u00e9")}));
    // The two times differ by one, so that a mix-up of created and modified would show.
    EXPECT_EQ(messages[0].mid(8), QVariantList({8000, 8001}));
    TextMessageProperties criticalIssue;
    criticalIssue.m_priority = TextMessagePriority::Critical;
    EXPECT_EQ(TextMessageProperties::fromByteArray(messages[0][7].toByteArray()), criticalIssue);
    EXPECT_EQ(messages[1].mid(0, 7), QVariantList({101, 2, 10, 100, 0, 1, "plain"}));
    EXPECT_EQ(TextMessageProperties::fromByteArray(messages[1][7].toByteArray()), TextMessageProperties());

    const QList<QVariantList> attachments = v9.rows("SELECT * FROM ATTACHMENT");
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].mid(0, 7),
        QVariantList({500, 100, 10, 2, "a.png", 1234, QByteArray::fromHex("00ff")}));
    EXPECT_TRUE(AttachmentProperties::fromByteArray(attachments[0][7].toByteArray()).m_hasThumbnail);
    EXPECT_EQ(attachments[0].mid(8), QVariantList({9000, 9000}));

    EXPECT_EQ(
        v9.rows("SELECT * FROM ATTACHMENT_DOWNLOAD_TASK"), QList<QVariantList>({{500, "/tmp/down", 1}}));
    EXPECT_EQ(v9.rows("SELECT * FROM ATTACHMENT_UPLOAD_TASK"), QList<QVariantList>({{500, "/tmp/up", 2}}));
    EXPECT_EQ(v9.rows("SELECT * FROM LOCAL_DATA_ITEM"), QList<QVariantList>({{7, 3, QByteArray("local")}}));
    EXPECT_EQ(v9.rows("SELECT * FROM SERVER_PROPERTY"), QList<QVariantList>({{1, QByteArray("property")}}));
    // Eleven is the length of the table list below; a temporary or helper table left in the file
    // would raise the count.
    EXPECT_EQ(
        v9.rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), QList<QVariantList>({{11}}));
    // SQLite keeps NULL as the sql of the indexes it makes itself for key and unique constraints,
    // so this counts only indexes made by a CREATE INDEX statement, and there are none.
    EXPECT_EQ(v9.rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
        QList<QVariantList>({{0}}));

    // The log: start, creation, one pair of lines per table in order, end.
    QStringList lines;
    for (const auto &line : log.lines()) {
        // Cuts the text at " (" to drop the duration, which differs from run to run.
        if (line.type == QtDebugMsg)
            lines.append(line.text.section(" (", 0, 0));
    }
    // The order matters beyond the log: rooms and users come before the tables whose rows refer to
    // them, such as TEXT_MESSAGE.
    const QStringList tables = {"ID_COUNTER", "ROOM", "USER", "USER_TO_ROOM_RELATION", "USER_PICTURE",
        "TEXT_MESSAGE", "ATTACHMENT", "ATTACHMENT_DOWNLOAD_TASK", "ATTACHMENT_UPLOAD_TASK", "LOCAL_DATA_ITEM",
        "SERVER_PROPERTY"};
    QStringList expected = {"Start converting database from v8 to v9...", "  Creating tables...",
        "  Done creating tables.", "  Converting tables..."};
    for (const QString &table : tables) {
        expected.append("    Converting " + table + " table...");
        expected.append("    Done converting " + table + " table.");
    }
    expected.append("  Done converting tables.");
    expected.append("Done converting database.");
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(log.linesContaining("Done converting database. (").first().text.endsWith(" ms)"));
}

// Each case fills the old file with rows that the new schema's constraints refuse. The conversion
// must then return false, log exactly one critical line and leave neither the new file nor the
// temporary one.
TEST_F(ConversionTest, ConstraintViolationLeavesNothingBehind)
{
    struct Case
    {
        const char *name;
        std::function<void(Schema8Database &)> fill;
    };
    const QList<Case> cases = {
        {"message of a missing room",
            [](Schema8Database &v8) {
                v8.insert("USER", {1, "u", "h", 1, 0, QVariant(), 1});
                // User 1 exists and room 99 does not, so the room is the only broken reference in
                // this row.
                v8.insert("TEXT_MESSAGE", {100, 1, 99, 0, 1, QByteArray("x"), 3, QVariant(), 1, 1});
            }},
        {"duplicate user name",
            [](Schema8Database &v8) {
                v8.insert("USER", {1, "same", "h", 1, 0, QVariant(), 1});
                v8.insert("USER", {2, "same", "h", 1, 0, QVariant(), 1});
            }},
    };
    for (const Case &testCase : cases) {
        // Each case starts from a fresh old file; rows of the case before would otherwise mix in.
        // In the first round there is no file yet and the result of remove() is of no interest.
        QFile::remove(v8Path());
        {
            Schema8Database v8(v8Path());
            testCase.fill(v8);
        }
        test_support::LogCapture log;
        EXPECT_FALSE(convert()) << testCase.name;
        expectNoSchema9Files();
        EXPECT_EQ(log.linesContaining("Database conversion failed:").size(), 1) << testCase.name;
        // value(0) gives a default line when the list is empty, where first() would not be
        // allowed, so a missing line ends as a failed check.
        EXPECT_EQ(log.linesContaining("Database conversion failed:").value(0).type, QtCriticalMsg);
    }
    // The connections are gone: another conversion can run in the same process.
    EXPECT_FALSE(QSqlDatabase::contains(v8Path()));
    EXPECT_FALSE(QSqlDatabase::contains(temporaryPath()));
}

// Two kinds of bad input: a file that is no SQLite database at all, and a real one that lacks a
// table the conversion reads.
TEST_F(ConversionTest, UnreadableOldDatabaseFails)
{
    test_support::LogCapture log;
    m_folder.writeFile(V8ToV9DatabaseConvertor::v8DatabaseFileName, QByteArray(4096, 'x'));
    EXPECT_FALSE(convert());
    expectNoSchema9Files();
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Database conversion failed: \"file is not a database"));

    QFile::remove(v8Path());
    {
        // LOCAL_DATA_ITEM is the table left out. It is the tenth of eleven in conversion order,
        // and still nothing of the new database may remain.
        Schema8Database v8(v8Path(), "LOCAL_DATA_ITEM");
    }
    log.clear();
    EXPECT_FALSE(convert());
    expectNoSchema9Files();
    EXPECT_TRUE(log.contains(QtCriticalMsg, "no such table: LOCAL_DATA_ITEM"));
}

// Stands for a run that was cut off before its end. The remains are removed even when there is no
// old database, and they must not disturb a conversion that follows.
TEST_F(ConversionTest, LeftOverTemporaryFileIsRemovedAndTheConversionRepeated)
{
    m_folder.writeFile(V8ToV9DatabaseConvertor::temporaryDatabaseFileName, "half-written");
    // The journal has to go with its database, which the check for an empty folder covers: SQLite
    // could otherwise take it for the journal of a later file with the same name.
    m_folder.writeFile(V8ToV9DatabaseConvertor::temporaryDatabaseFileName + "-journal", "journal");
    EXPECT_TRUE(convert());
    expectNoSchema9Files();
    EXPECT_TRUE(QDir(m_folder.path()).isEmpty());

    {
        Schema8Database v8(v8Path());
        v8.fillWithSampleRows();
    }
    m_folder.writeFile(V8ToV9DatabaseConvertor::temporaryDatabaseFileName, "half-written");
    EXPECT_TRUE(convert());
    EXPECT_FALSE(QFileInfo::exists(temporaryPath()));
    // Three users, as many as the sample rows hold, show that the new file comes from the old
    // database and not from the half-written remains.
    EXPECT_EQ(Schema9Reader(v9Path()).rows("SELECT COUNT(*) FROM USER"), QList<QVariantList>({{3}}));
}
