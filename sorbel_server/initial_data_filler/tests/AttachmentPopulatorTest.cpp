/*
 * Checks how attachments are made from files on disk, above all when something they need is
 * absent. The file source is tested alone on a temporary folder, and the populator is run to its
 * end over a real engine with no files, no messages or a total of zero. These runs then look at
 * the stored attachments, the captured log and the attachments folder.
 */
#include "TestDataChainFixture.h"

#include "Attachment.h"
#include "TextMarkupType.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "TextMessageType.h"
#include "impl/AttachmentFileSource.h"
#include "impl/AttachmentPopulator.h"
#include "impl/TestDataFillerContext.h"

#include <QDir>
#include <QJsonArray>

namespace {

using initial_data_filler_impl::AttachmentFileSource;
using initial_data_filler_impl::AttachmentPopulator;

class AttachmentPopulatorTest : public TestDataChainFixture
{
protected:
    // The total counts attempts, not successes: with 3 and no readable file, the run still ends
    // after three items.
    std::unique_ptr<initial_data_filler_impl::TestDataFillerContext> attachmentContext(int total)
    {
        QJsonObject config;
        config.insert("attachments_dirs", QJsonArray {"files"});
        config.insert("total_number_of_attachments", total);
        return makeContext(config);
    }

    // Without NoDotAndDotDot the entries "." and ".." would count and an existing folder would not
    // be empty. Hidden entries are not looked for.
    bool attachmentsFolderIsEmpty() const
    {
        return QDir(m_owner->attachmentsFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

TEST(AttachmentFileSourceTest, EveryRegularFileInTurn)
{
    test_support::TemporaryFolder folder;
    folder.writeFile("one/a.bin", "a");
    folder.writeFile("two/deeper/b", "b");
    folder.writeFile("two/.hidden", "hidden");
    // The missing folder in the middle is passed over, and the hidden file is not handed out,
    // which leaves two files.
    AttachmentFileSource source({folder.filePath("one"), folder.filePath("missing"), folder.filePath("two")});
    QStringList names;
    // Five calls over two files show that the source starts again after the last one.
    for (int i = 0; i < 5; ++i)
        names.append(source.next().fileName());
    EXPECT_EQ(names, (QStringList {"a.bin", "b", "a.bin", "b", "a.bin"}));
    // With no folder at all the source returns an empty path instead of searching for ever.
    EXPECT_TRUE(AttachmentFileSource({}).next().filePath().isEmpty());
}

TEST_F(AttachmentPopulatorTest, WithoutFilesEveryItemLogsAndNothingIsCreated)
{
    const qint64 kim = addUser("kim");
    const qint64 roomId = addPublicRoom({kim});
    // The message makes the room fit for attachments, so the absent files are the sole reason for
    // creating nothing.
    engine()->textMessageEngine()->createTextMessage(
        kim, roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain, "hi", TextMessageProperties());
    const auto context = attachmentContext(3);
    ASSERT_TRUE(runPopulator(new AttachmentPopulator(context.get())));
    EXPECT_TRUE(allAttachments().isEmpty());
    EXPECT_EQ(m_log.linesContaining("Cannot read file:").size(), 3);
    EXPECT_TRUE(attachmentsFolderIsEmpty());
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "3 (100.00%) attachments created;"));
}

TEST_F(AttachmentPopulatorTest, WithoutRoomsHoldingMessagesNothingIsCreated)
{
    const qint64 kim = addUser("kim");
    addPublicRoom({kim});
    addPublicRoom({});
    m_folder.writeFile("files/a.txt", "content");
    const auto context = attachmentContext(2);
    ASSERT_TRUE(runPopulator(new AttachmentPopulator(context.get())));
    EXPECT_TRUE(allAttachments().isEmpty());
    // One line for each of the two items: a failed item does not stop the run.
    EXPECT_EQ(m_log.linesContaining("No rooms containing text messages").size(), 2);
    EXPECT_TRUE(attachmentsFolderIsEmpty());
}

TEST_F(AttachmentPopulatorTest, NothingToAttachReadsNothing)
{
    m_folder.writeFile("files/a.txt", "content");
    const auto context = attachmentContext(0);
    ASSERT_TRUE(runPopulator(new AttachmentPopulator(context.get())));
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "0 attachments created;"));
}

} // namespace
