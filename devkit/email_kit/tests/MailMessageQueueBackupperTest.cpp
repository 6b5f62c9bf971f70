/*
 * Checks how waiting mails are saved to a file and read back by the next session. The tests either
 * let backup() write the file or build its bytes by hand from ArgList, which makes it possible to
 * feed restore() contents that backup() would not produce. A successful restore consumes the file,
 * while a failed one leaves it in place. Each test works in a temporary folder of its own and
 * passes a path inside it as the session name, to which the suffix ".mail.backup" is added.
 */
#include <gtest/gtest.h>

#include "impl/MailMessageQueueBackupper.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>

using email_kit_impl::MailMessageQueue;
using email_kit_impl::MailMessageQueueBackupper;
using email_kit_impl::MailMessageQueueItem;

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does. A comparison with
// non-empty bytes therefore also proves that the file exists.
QByteArray backupTestFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Serves for addresses (address, name) and for the beginning of attachments and messages, whose
// other fields the caller appends afterwards.
ArgList backupTestStrings(const QStringList &texts)
{
    ArgList list;
    for (const QString &text : texts) {
        list.appendString(text);
    }
    return list;
}

// One stored message as the file holds it, with the recipient and attachment entries given.
ArgList backupTestStoredMessage(const QList<ArgList> &recipients, const QList<ArgList> &attachments)
{
    // Recipients and attachments are each wrapped in a list of their own, so a message has the
    // same number of fields however many entries they hold.
    ArgList recipientList;
    for (const ArgList &recipient : recipients) {
        recipientList.appendArgList(recipient);
    }
    ArgList attachmentList;
    for (const ArgList &attachment : attachments) {
        attachmentList.appendArgList(attachment);
    }
    // The order of the appends is the file's field order: sender address, sender name, recipients,
    // subject, text, format, attachments.
    ArgList message = backupTestStrings({"from@example.test", "From"});
    message.appendArgList(recipientList);
    message.appendString("Subject");
    // The damaged-file test searches the log for a part of this text, so the two must be changed
    // together.
    message.appendString("Your code is SECRET-123456");
    message.appendInt8(0);
    message.appendArgList(attachmentList);
    return message;
}

} // namespace

TEST(MailMessageQueueBackupper, SavesAndRestoresTheQueueInOrder)
{
    test_support::TemporaryFolder folder;
    const QString session = folder.filePath(QStringLiteral("session"));
    // Gathers the values most easily lost in a round trip: non-ASCII letters, a null display name,
    // a line break in the text and, below, binary data and a null attachment.
    EmailMessage first(EmailAddress("a@example.test", QStringLiteral("Ä")),
        {EmailAddress("b@example.test", "B"), EmailAddress("c@example.test", QString())},
        QStringLiteral("Ünïcödé"), QStringLiteral("line one\r\nline two"), EmailMessage::Html);
    // The explicit length is needed because the data starts with a zero byte; read as a C string
    // it would be empty.
    first.addAttachment(EmailAttachment(QByteArray("\x00\x01\x02", 3), QStringLiteral("f.bin"), QString()));
    first.addAttachment(EmailAttachment());
    const EmailMessage second(EmailAddress("d@example.test", "D"), {EmailAddress("e@example.test", "E")},
        "Two", "Text", EmailMessage::PlainText);

    test_support::LogCapture log;
    MailMessageQueueBackupper::backup(
        session, {MailMessageQueueItem(first, "tag1"), MailMessageQueueItem(second, "tag2")});
    // The log gives the number of messages, not their content.
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Backupping 2 messages for session: ")));
    ASSERT_TRUE(QFile::exists(folder.filePath(QStringLiteral("session.mail.backup"))));

    const MailMessageQueue restored = MailMessageQueueBackupper::restore(session);
    // Stops the test before at() can reach beyond a list that is too short.
    ASSERT_EQ(restored.size(), 2);
    // Tags are not kept; everything else is.
    EXPECT_EQ(restored.at(0), MailMessageQueueItem(first, QString()));
    // The second message, with the other text format and no attachments, shows that the order is
    // kept and nothing carries over from the first.
    EXPECT_EQ(restored.at(1), MailMessageQueueItem(second, QString()));
    // The null attachment keeps its place in the list instead of being dropped.
    EXPECT_TRUE(restored.at(0).mailMessage().attachments().at(1).isNull());
    // A successful restore removes the file, so the same mails are not loaded again by a later
    // start. The second restore below accordingly finds nothing.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("session.mail.backup"))));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Restored 2 messages from previous session: ")));
    EXPECT_TRUE(MailMessageQueueBackupper::restore(session).isEmpty());
}

// Fixes the stored bytes themselves. A round trip alone would still pass if writer and reader
// changed together, although files saved earlier could then no longer be read.
TEST(MailMessageQueueBackupper, WritesTheFileLayout)
{
    test_support::TemporaryFolder folder;
    const QString session = folder.filePath(QStringLiteral("layout"));
    const EmailMessage message(
        EmailAddress("a", QString()), {EmailAddress("b", QString())}, QString(), "t", EmailMessage::Html);
    // A second backup replaces the first file.
    MailMessageQueueBackupper::backup(
        session, {MailMessageQueueItem(message, "x"), MailMessageQueueItem(message, "y")});
    // The first backup held two messages and this one holds one, so appended or left-over bytes
    // would show up in the comparison.
    MailMessageQueueBackupper::backup(session, {MailMessageQueueItem(message, "x")});
    // One list of one message: sender address and name, the recipients (address, name),
    // subject, text, format as Int8 and the attachments.
    const QByteArray expected = QByteArray::fromHex("16"
                                                    "32000000"
                                                    "1a0100000061"
                                                    "1a00000000"
                                                    "16"
                                                    "10000000"
                                                    "16"
                                                    "0b000000"
                                                    "1a0100000062"
                                                    "1a00000000"
                                                    "1a00000000"
                                                    "1a0100000074"
                                                    "0201"
                                                    "1600000000");
    EXPECT_EQ(backupTestFileBytes(MailMessageQueueBackupper::backupFilePath(session)), expected);
}

// Stored fields are not taken over blindly: the restored attachment follows the same rules for
// null and default values as one built in code.
TEST(MailMessageQueueBackupper, RestoresAttachmentsThroughTheirConstructor)
{
    test_support::TemporaryFolder folder;
    const QString session = folder.filePath(QStringLiteral("attachments"));
    // An attachment is stored as content type, file name and data, whereas the constructor takes
    // the data first.
    ArgList emptyData = backupTestStrings({"text/plain", "empty.txt"});
    emptyData.appendByteArray(QByteArray());
    // The empty content type must come back as the general binary type.
    ArgList noContentType = backupTestStrings({"", "data.bin"});
    noContentType.appendByteArray("data");
    ArgList file;
    // The file is a list of messages, so even a single message has to be wrapped.
    file.appendArgList(
        backupTestStoredMessage({backupTestStrings({"to@example.test", "To"})}, {emptyData, noContentType}));
    folder.writeFile(QStringLiteral("attachments.mail.backup"), file.toByteArray());

    const MailMessageQueue restored = MailMessageQueueBackupper::restore(session);
    ASSERT_EQ(restored.size(), 1);
    const QList<EmailAttachment> &attachments = restored.at(0).mailMessage().attachments();
    ASSERT_EQ(attachments.size(), 2);
    // Empty data makes the attachment null despite its stored name and type, yet it still counts
    // in the size above.
    EXPECT_TRUE(attachments.at(0).isNull());
    EXPECT_EQ(attachments.at(1), EmailAttachment("data", "data.bin", "application/octet-stream"));
}

// Restoring is all or nothing: one bad entry discards the whole queue, and the file is kept with
// its bytes unchanged.
TEST(MailMessageQueueBackupper, DamagedFileRestoresNothingAndStays)
{
    const ArgList good = backupTestStoredMessage({backupTestStrings({"to@example.test", "To"})}, {});
    const ArgList oneStringRecipient = backupTestStoredMessage({backupTestStrings({"to@example.test"})}, {});
    // Two good messages come before the bad one, so a reader that returned what it had parsed so
    // far would be noticed.
    ArgList thirdBad;
    thirdBad.appendArgList(good);
    thirdBad.appendArgList(good);
    thirdBad.appendArgList(oneStringRecipient);
    ArgList wrongType;
    wrongType.appendString("not a message");
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // The 70-byte cut falls inside the first message: its texts alone take 17 + 4 + 15 + 2 + 7 +
    // 26 = 71 bytes.
    const std::vector<Case> cases = {
        {"a third message whose recipient has one String", thirdBad.toByteArray()},
        {"an element that is not a list", wrongType.toByteArray()},
        {"bytes that are not a list", thirdBad.toByteArray().left(70)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the file of one from reaching the next.
        test_support::TemporaryFolder folder;
        const QString path = folder.writeFile(QStringLiteral("damaged.mail.backup"), c.bytes);
        test_support::LogCapture log;
        EXPECT_TRUE(MailMessageQueueBackupper::restore(folder.filePath(QStringLiteral("damaged"))).isEmpty());
        // Exactly one line is expected, so a failure is reported once and no success message
        // follows it.
        ASSERT_EQ(log.lines().size(), 1);
        const test_support::CapturedLogLine line = log.lines().at(0);
        EXPECT_EQ(line.type, QtCriticalMsg);
        EXPECT_TRUE(line.text.startsWith(QStringLiteral("Failed to parse serialized SMTP backup: ")));
        EXPECT_TRUE(line.text.contains(path));
        // Path and size are enough to find the file, without quoting any of its content.
        EXPECT_TRUE(line.text.contains(QStringLiteral("(%1 bytes)").arg(c.bytes.size())))
            << line.text.toStdString();
        // The bytes hold message bodies such as verification codes.
        EXPECT_FALSE(line.text.contains(QStringLiteral("SECRET"))) << line.text.toStdString();
        EXPECT_EQ(backupTestFileBytes(path), c.bytes);
    }
}

// An empty list is a valid backup and is consumed like any other, unlike a damaged file.
TEST(MailMessageQueueBackupper, EmptyListIsRemovedAndEmptySessionNameTouchesNoFile)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile(QStringLiteral("empty.mail.backup"), ArgList().toByteArray());
    test_support::LogCapture log;
    EXPECT_TRUE(MailMessageQueueBackupper::restore(folder.filePath(QStringLiteral("empty"))).isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Restored 0 messages from previous session: ")));

    // An empty session name would name the file ".mail.backup" in the working folder.
    const QString previousFolder = QDir::currentPath();
    // The working folder belongs to the whole process. It is put back before the results are
    // checked, so that a failed check cannot leave later tests in a folder that is about to be
    // deleted.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QByteArray stray = ArgList().toByteArray();
    folder.writeFile(QStringLiteral(".mail.backup"), stray);
    const EmailMessage message(
        EmailAddress("a@x.test", "A"), {EmailAddress("b@x.test", "B")}, "S", "T", EmailMessage::PlainText);
    MailMessageQueueBackupper::backup(QString(), {MailMessageQueueItem(message, "t")});
    const MailMessageQueue restored = MailMessageQueueBackupper::restore(QString());
    const QByteArray after = backupTestFileBytes(folder.filePath(QStringLiteral(".mail.backup")));
    ASSERT_TRUE(QDir::setCurrent(previousFolder));
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_EQ(after, stray);
    // An empty queue leaves an existing file alone too.
    const QString kept = folder.writeFile(QStringLiteral("kept.mail.backup"), "old");
    // Saving nothing must not overwrite what is stored: the old bytes stay even though they were
    // not written by backup().
    MailMessageQueueBackupper::backup(folder.filePath(QStringLiteral("kept")), MailMessageQueue());
    EXPECT_EQ(backupTestFileBytes(kept), QByteArray("old"));
}
