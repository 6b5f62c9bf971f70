/*
 * Checks how a filler configuration is read from JSON and when a context can be built from it. The
 * main test compares the printed form of the configuration, so one string covers folders, counts
 * and defaults, and then matches the logged warnings in order. Other tests cover relative paths,
 * failed reads that must leave the target object untouched, and contexts refused for unusable
 * paths. Cases work in a temporary folder with their own log capture, which keeps messages of one
 * case out of the next.
 */
#include "TestDataFillerConfig.h"
#include "impl/TestDataFillerContext.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

using initial_data_filler_impl::TestDataFillerContext;

// The print form of a configuration, "<base>" standing for the configuration file's folder.
struct ConfigCase
{
    // Shown in the trace, so that a failure names its case.
    const char *name;
    QByteArray json;
    QString expectedPrint;
    // One fragment per expected warning, in the order they are logged; the number of warnings must
    // match too.
    QStringList expectedWarnings;
};

// What is printed when nothing usable was read: empty folder lists and zero counts. Most cases
// differ from it in a single item.
const QString EmptyConfigPrint
    = "TestDataFillerConfig[m_charactersDirs=, m_publicRoomNamesDirs=, m_textsDirs=, "
      "m_attachmentsDirs=, m_totalNumberOfUsers=0, m_minUsersInPublicRoom=0, "
      "m_maxUsersInPublicRoom=0, m_numberOfPrivateRoomsPerUser=0, "
      "m_totalNumberOfPublicRooms=0, m_totalNumberOfTextMessages=0, "
      "m_totalNumberOfAttachments=0]";

// Edits a copy, so the shared constant stays as it is. The item must be spelled as it stands in
// the print, old value included, since text that is not found is left unreplaced without notice.
QString configPrintWith(const QString &replacedItem, const QString &item)
{
    QString print = EmptyConfigPrint;
    return print.replace(replacedItem, item);
}

TEST(TestDataFillerConfigTest, ReadsFoldersAndBoundedCounts)
{
    // Values of the wrong kind count as absent: 12.0 is read as 12, but 12.5, "12" and -5 give 0
    // without a warning. Values above a limit are lowered to it with a warning, so 3e9 users, too
    // large for 32 bits, become 1000000. A value equal to its limit passes silently, as the
    // minimum of 100000 does beside the maximum of 100001. A maximum below the minimum is raised
    // to it: 5 and 3 become 5 and 5. Folder entries that are not text still yield the bare base
    // folder.
    const QList<ConfigCase> cases {
        {"empty object", "{}", EmptyConfigPrint, {}},
        {"top-level array", "[1, 2]", EmptyConfigPrint, {}},
        {"every key",
            R"({"characters_dirs": ["pictures", "more/faces"], "public_room_names_dirs": ["names"],
                "texts_dirs": ["texts"], "attachments_dirs": ["files"], "total_number_of_users": 100,
                "min_users_in_public_room": 2, "max_users_in_public_room": 9,
                "number_of_private_rooms_per_user": 3, "total_number_of_public_rooms": 7,
                "total_number_of_text_messages": 500, "total_number_of_attachments": 20, "other": true})",
            "TestDataFillerConfig[m_charactersDirs=<base>/pictures, <base>/more/faces, "
            "m_publicRoomNamesDirs=<base>/names, m_textsDirs=<base>/texts, m_attachmentsDirs=<base>/files, "
            "m_totalNumberOfUsers=100, m_minUsersInPublicRoom=2, m_maxUsersInPublicRoom=9, "
            "m_numberOfPrivateRoomsPerUser=3, m_totalNumberOfPublicRooms=7, m_totalNumberOfTextMessages=500, "
            "m_totalNumberOfAttachments=20]",
            {}},
        {"whole number written with a fraction", R"({"total_number_of_users": 12.0})",
            configPrintWith("m_totalNumberOfUsers=0", "m_totalNumberOfUsers=12"), {}},
        {"fraction", R"({"total_number_of_users": 12.5})", EmptyConfigPrint, {}},
        {"number as text", R"({"total_number_of_users": "12"})", EmptyConfigPrint, {}},
        {"negative", R"({"total_number_of_text_messages": -5})", EmptyConfigPrint, {}},
        {"non-text folder entries and a non-array",
            R"({"characters_dirs": [3, null, "a"], "texts_dirs": "b"})",
            configPrintWith("m_charactersDirs=", "m_charactersDirs=<base>/, <base>/, <base>/a"), {}},
        {"absolute entry stays below the base folder", R"({"attachments_dirs": ["/srv/files"]})",
            configPrintWith("m_attachmentsDirs=", "m_attachmentsDirs=<base>//srv/files"), {}},
        {"above the limit", R"({"total_number_of_users": 3e9})",
            configPrintWith("m_totalNumberOfUsers=0", "m_totalNumberOfUsers=1000000"),
            {"total_number_of_users"}},
        {"limits of the other keys",
            R"({"number_of_private_rooms_per_user": 1001, "total_number_of_public_rooms": 1000001,
                "min_users_in_public_room": 100000, "max_users_in_public_room": 100001,
                "total_number_of_text_messages": 100000001, "total_number_of_attachments": 1e7})",
            "TestDataFillerConfig[m_charactersDirs=, m_publicRoomNamesDirs=, m_textsDirs=, "
            "m_attachmentsDirs=, "
            "m_totalNumberOfUsers=0, m_minUsersInPublicRoom=100000, m_maxUsersInPublicRoom=100000, "
            "m_numberOfPrivateRoomsPerUser=1000, m_totalNumberOfPublicRooms=1000000, "
            "m_totalNumberOfTextMessages=100000000, m_totalNumberOfAttachments=1000000]",
            {"max_users_in_public_room", "number_of_private_rooms_per_user", "total_number_of_public_rooms",
                "total_number_of_text_messages", "total_number_of_attachments"}},
        {"maximum below the minimum", R"({"min_users_in_public_room": 5, "max_users_in_public_room": 3})",
            configPrintWith("m_minUsersInPublicRoom=0, m_maxUsersInPublicRoom=0",
                "m_minUsersInPublicRoom=5, m_maxUsersInPublicRoom=5"),
            {"max_users_in_public_room"}},
    };
    for (const ConfigCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::TemporaryFolder folder;
        test_support::LogCapture log;
        // The file sits in a subfolder, so paths resolved against the temporary folder itself
        // instead of the file's folder would be noticed.
        const QString path = folder.writeFile("config/filler.json", testCase.json);
        TestDataFillerConfig config;
        ASSERT_TRUE(TestDataFillerConfig::fromJsonConfigFile(path, &config));
        // The placeholder can be filled in only now, since the temporary folder is created anew
        // for this case.
        const QString expected = QString(testCase.expectedPrint).replace("<base>", folder.filePath("config"));
        EXPECT_EQ(config.toString(), expected);
        // Reading a configuration also logs its printed form, at debug level.
        EXPECT_TRUE(log.contains(QtDebugMsg, expected));

        QStringList warnings;
        for (const test_support::CapturedLogLine &line : log.lines()) {
            if (line.type == QtWarningMsg)
                warnings.append(line.text);
        }
        // A fatal check, because the loop below uses the same index in both lists and would run
        // past the end of the expected ones if there were more warnings.
        ASSERT_EQ(warnings.size(), testCase.expectedWarnings.size()) << warnings.join('\n').toStdString();
        for (int index = 0; index < warnings.size(); ++index)
            EXPECT_TRUE(warnings.at(index).contains(testCase.expectedWarnings.at(index)))
                << warnings.at(index).toStdString();
    }
}

TEST(TestDataFillerConfigTest, RelativeConfigPathIsTakenFromTheCurrentFolder)
{
    test_support::TemporaryFolder folder;
    test_support::LogCapture log;
    folder.writeFile("sub/filler.json", R"({"texts_dirs": ["texts"], "total_number_of_users": 4})");
    // The current folder belongs to the whole process. It is put back right after the read and
    // before the result is asserted, so a failing read cannot leave later tests in a temporary
    // folder that is gone.
    const QString previousFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    TestDataFillerConfig config;
    const bool isRead = TestDataFillerConfig::fromJsonConfigFile("sub/filler.json", &config);
    QDir::setCurrent(previousFolder);
    ASSERT_TRUE(isRead);
    // Two steps are resolved here: the file is found from the current folder, and its entry
    // "texts" is then taken from the file's own folder, giving sub/texts.
    EXPECT_EQ(config.textsDirs(), QStringList {folder.filePath("sub/texts")});
    EXPECT_EQ(config.totalNumberOfUsers(), 4);
}

TEST(TestDataFillerConfigTest, UnusableFilesAreReportedToTheCaller)
{
    struct FailureCase
    {
        const char *name;
        // Null means that no file is written, which produces the missing file case.
        const char *fileName;
        QByteArray content;
        QString expectedCritical;
    };
    const QList<FailureCase> cases {
        {"zero bytes", "filler.json", "", "Json parse error: "},
        {"unterminated object", "filler.json", R"({"texts_dirs": ["a"])",
            "Json parse error: unterminated object"},
        {"missing file", nullptr, "", "Cannot read config file:"},
    };
    for (const FailureCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::TemporaryFolder folder;
        test_support::LogCapture log;
        const QString path = testCase.fileName ? folder.writeFile(testCase.fileName, testCase.content)
                                               : folder.filePath("missing.json");
        TestDataFillerConfig config;
        // A good file is read into the same object first. The 9 it leaves there would reveal a
        // failed read that reset or partly filled the configuration.
        ASSERT_TRUE(TestDataFillerConfig::fromJsonConfigFile(
            folder.writeFile("good.json", R"({"total_number_of_users": 9})"), &config));
        EXPECT_FALSE(TestDataFillerConfig::fromJsonConfigFile(path, &config));
        EXPECT_EQ(config.totalNumberOfUsers(), 9); // unchanged
        QStringList lines;
        for (const test_support::CapturedLogLine &line : log.lines())
            lines.append(line.text);
        // Must be fatal: the checks after it take the first matching line, and there is none in an
        // empty list.
        ASSERT_FALSE(log.linesContaining(testCase.expectedCritical).isEmpty())
            << lines.join('\n').toStdString();
        EXPECT_EQ(log.linesContaining(testCase.expectedCritical).first().type, QtCriticalMsg);
        // The search above finds the text anywhere in a line; this requires the message to begin
        // with it.
        EXPECT_TRUE(log.linesContaining(testCase.expectedCritical)
                        .first()
                        .text.startsWith(testCase.expectedCritical));
    }
}

TEST(TestDataFillerContextTest, NeedsARegularConfigFile)
{
    test_support::TemporaryFolder folder;
    // Held by pointer so that this capture can be ended before the loop below starts captures of
    // its own.
    auto quiet = std::make_unique<test_support::LogCapture>();
    folder.writeFile("filler.json", R"({"total_number_of_users": 3})");
    const QString configPath = folder.filePath("filler.json");
    // A null engine and server are enough here, because the test looks at nothing but the
    // configuration the context has read.
    const std::unique_ptr<TestDataFillerContext> context
        = TestDataFillerContext::create(configPath, nullptr, nullptr);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->config().totalNumberOfUsers(), 3);
    quiet.reset();

    // A folder, an empty path and a missing file are refused alike, with no context returned.
    for (const QString &path : {folder.path(), QString(), folder.filePath("missing.json")}) {
        test_support::LogCapture log;
        EXPECT_FALSE(TestDataFillerContext::create(path, nullptr, nullptr)) << path.toStdString();
        // The expected message quotes the current folder, not the path that was passed in, which
        // is why the same text fits the three cases.
        EXPECT_EQ(
            log.lines().last().text, "Test data filler config not found: \"" + QDir::currentPath() + "\"")
            << path.toStdString();
    }
    // Invalid JSON: the reader's own message.
    test_support::LogCapture log;
    // The file exists, so it gets past the check for a regular file and fails in the parser; the
    // result is again no context.
    EXPECT_FALSE(TestDataFillerContext::create(folder.writeFile("bad.json", "{"), nullptr, nullptr));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Json parse error: "));
}

} // namespace
