/*
 * Checks where generated text messages get their words and how many messages are stored. The cases
 * on the text source write small folders, draw texts one by one and compare the sequence and the
 * log. The populator cases first put users, rooms and a text file in place, then build a context
 * from a JSON configuration, run a populator on it and look at what was stored and logged.
 */
#include "TestDataChainFixture.h"

#include "TextMessage.h"
#include "impl/TestDataFillerContext.h"
#include "impl/TextMessagePopulator.h"
#include "impl/TextSource.h"

#include <QJsonArray>

namespace {

using initial_data_filler_impl::TextMessagePopulator;
using initial_data_filler_impl::TextSource;

TEST(TextSourceTest, LinesInTurnAcrossFiles)
{
    test_support::TemporaryFolder folder;
    // Every line blank: the file's end leads to the next file.
    folder.writeFile("a/blank.txt", "\n   \n\t\r\n");
    // The upper-case extension still counts as a text file, and the spaces around "first" are
    // trimmed. Ten line breaks follow the one that ends "second", which makes exactly ten blank
    // lines before "third".
    folder.writeFile("b/lines.TXT", "  first  \nsecond\n" + QByteArray(10, '\n') + "third");
    folder.writeFile("b/skipped.md", "not a text file");
    test_support::LogCapture log;
    TextSource source({folder.filePath("a"), folder.filePath("b")});
    QStringList texts;
    for (int i = 0; i < 8; ++i)
        texts.append(source.nextText());
    // Ten blank lines give one empty text; after the last file the first comes again, and
    // its three blank lines and end take four of the ten tries.
    EXPECT_EQ(texts, (QStringList {"first", "second", "", "third", "first", "second", "", "third"}));
    // Running past the last file and starting over is no error, so nothing is logged.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(TextSourceTest, WithoutAFileEveryTextIsEmpty)
{
    test_support::TemporaryFolder folder;
    test_support::LogCapture log;
    TextSource source({folder.filePath("nothing")});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(source.nextText(), QString());
    // Three texts but one line: the failed opening is reported once, not per text. The ASSERT also
    // keeps first() below from being called on an empty list.
    ASSERT_EQ(log.linesContaining("Cannot open file for reading:").size(), 1);
    EXPECT_EQ(log.linesContaining("Cannot open file for reading:").first().type, QtCriticalMsg);
}

class TextMessagePopulatorTest : public TestDataChainFixture
{
};

TEST_F(TextMessagePopulatorTest, WithoutRoomsNoMessageAndOneCriticalLine)
{
    addUser("kim");
    m_folder.writeFile("texts/t.txt", "hello");
    QJsonObject config;
    config.insert("texts_dirs", QJsonArray {"texts"});
    config.insert("total_number_of_text_messages", 50);
    const auto context = makeContext(config);
    ASSERT_TRUE(runPopulator(new TextMessagePopulator(context.get())));
    EXPECT_TRUE(allTextMessages().isEmpty());
    ASSERT_EQ(logLines(QtCriticalMsg).size(), 1);
    EXPECT_EQ(
        logLines(QtCriticalMsg).first(), "No rooms to create text messages in; no text message is created");
}

TEST_F(TextMessagePopulatorTest, ExactlyTheConfiguredNumber)
{
    const qint64 kim = addUser("kim");
    const qint64 lee = addUser("lee");
    addPublicRoom({kim, lee});
    // An empty room gets messages without sender or readers.
    const qint64 emptyRoom = addPublicRoom({});
    m_folder.writeFile("texts/t.txt", "hello\nworld\n");
    for (const int total : {0, 1, 37}) {
        SCOPED_TRACE(total);
        // Messages of earlier rounds stay stored, so the growth is compared and not the absolute
        // number.
        const int before = allTextMessages().size();
        QJsonObject config;
        config.insert("texts_dirs", QJsonArray {"texts"});
        config.insert("total_number_of_text_messages", total);
        const auto context = makeContext(config);
        ASSERT_TRUE(runPopulator(new TextMessagePopulator(context.get())));
        EXPECT_EQ(allTextMessages().size(), before + total);
    }
    for (const TextMessage &message : allTextMessages()) {
        if (message.roomId() == emptyRoom) {
            // -1 is the user id of a message without a sender.
            EXPECT_EQ(message.userId(), -1);
            EXPECT_TRUE(message.properties().m_textMessageReadTimestamps.isEmpty());
        }
    }
    // The only message of a run of one is dated now.
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "### Creating text messages..."));
}

} // namespace
