/*
 * Checks the attachment value type and the set that holds one attachment per id. A helper builds
 * attachments that differ only in id and file name, so a test can tell which of two values with
 * the same id survived. The tests cover the null and printed forms, which changes leave the
 * database keys equal, and how single and bulk inserts replace entries.
 */
#include <gtest/gtest.h>

#include "AttachmentSet.h"

namespace {

Attachment attachment(qint64 attachmentId, const QString &fileName = "a.txt")
{
    AttachmentProperties properties;
    properties.m_hasThumbnail = true;
    return Attachment(attachmentId, 11, 12, AttachmentState::ReadyForDownloadFromServerToClient, fileName,
        2048, QByteArray::fromHex("0aff"), properties, 100, 200);
}

TEST(Attachment, NullAttachment)
{
    const Attachment null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.attachmentState(), AttachmentState::UploadFromClientToServerInProgress);
    EXPECT_EQ(null.toString(), "Attachment[Null]");
}

TEST(Attachment, PrintForm)
{
    EXPECT_EQ(attachment(4).toString(),
        "Attachment[m_attachmentId=4, m_textMessageId=11, m_roomId=12, "
        "m_attachmentState.name()=ReadyForDownloadFromServerToClient, m_fileName=a.txt, m_fileSize=2048, "
        "QString(m_fileChecksum.toHex())=0aff, m_properties=AttachmentProperties[m_hasThumbnail=true], "
        "m_createdUtcMillis=100, m_lastModifiedUtcMillis=200]");
}

TEST(Attachment, SameDatabaseKeys)
{
    const Attachment original = attachment(4);
    // State, file name, properties and modification time all change, yet the keys still match;
    // only full equality tells the two apart.
    Attachment changed = original;
    changed.setAttachmentState(AttachmentState::Initial);
    changed.setFileName("b.txt");
    changed.setProperties(AttachmentProperties());
    changed.setLastModifiedUtcMillis(300);
    EXPECT_TRUE(original.hasSameDatabaseKeys(changed));
    EXPECT_NE(original, changed);
    // A shared attachment id is not enough: with message id 99 instead of 11 the keys differ.
    const Attachment otherMessage(
        4, 99, 12, AttachmentState::Initial, "a.txt", 1, QByteArray(), AttachmentProperties(), 0, 0);
    EXPECT_FALSE(original.hasSameDatabaseKeys(otherMessage));
}

TEST(AttachmentSet, KeepsOneAttachmentPerIdAndTheNewestValue)
{
    AttachmentSet attachments;
    attachments.insert(attachment(4, "first"));
    attachments.insert(attachment(2));
    attachments.insert(attachment(4, "second"));
    // Id 4 went in first and twice, so the ids come out sorted, not in insertion order.
    EXPECT_EQ(attachments.attachmentIds().values(), (QList<qint64> {2, 4}));
    EXPECT_EQ(attachments.attachmentByAttachmentId(4).fileName(), "second");
    EXPECT_TRUE(attachments.attachmentByAttachmentId(3).isNull());

    AttachmentSet copy;
    copy.insertAll(attachments);
    EXPECT_EQ(copy, attachments);
    copy.insertAll(AttachmentSet({attachment(3), attachment(2, "replaced")}));
    EXPECT_EQ(copy.attachmentIds().values(), (QList<qint64> {2, 3, 4}));
    // The ids are now 2, 3, 4, so index 0 is attachment 2 with its replaced value.
    EXPECT_EQ(copy.at(0).fileName(), "replaced");
}

} // namespace
