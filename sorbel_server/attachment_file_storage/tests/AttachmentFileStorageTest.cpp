#include "AttachmentFileStorageFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
} // namespace

TEST_F(AttachmentFileStorageFixture, AttachmentFilePathFollowsTheIdsDigest)
{
    const QString folder = m_owner->m_folder;
    EXPECT_EQ(store()->attachmentFilePath(1), folder + "/3d/a8/9ee273be13437e7ecf760f3fbd4dc0e8d1fe");
    EXPECT_EQ(store(), AttachmentFileStorage::instance(m_owner.get()));
}
