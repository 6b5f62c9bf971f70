#include <gtest/gtest.h>

#include "RoomPicture.h"
#include "UserPicture.h"

namespace {

TEST(Pictures, PrintTheImageSizeNeverTheBytes)
{
    EXPECT_EQ(UserPicture().toString(), "UserPicture[Null]");
    EXPECT_EQ(RoomPicture().toString(), "RoomPicture[Null]");

    const QByteArray image(2048, 'Q');
    const UserPicture userPicture(7, image, UserPictureProperties(), 1, 2);
    EXPECT_EQ(userPicture.toString(),
        "UserPicture[m_userId=7, m_imageData.length()=2048, m_properties=UserPictureProperties[], "
        "m_createdUtcMillis=1, m_lastModifiedUtcMillis=2]");
    const RoomPicture roomPicture(7, image, RoomPictureProperties(), 1, 2);
    EXPECT_EQ(roomPicture.toString(),
        "RoomPicture[m_roomId=7, m_imageData.size()=2048, m_properties=RoomPictureProperties[], "
        "m_createdUtcMillis=1, m_lastModifiedUtcMillis=2]");
    EXPECT_EQ(roomPicture.roomId(), userPicture.userId());
    EXPECT_EQ(roomPicture.imageData(), userPicture.imageData());
    EXPECT_FALSE(roomPicture.isNull());
}

TEST(Pictures, PropertiesIgnoreStoredBytes)
{
    EXPECT_EQ(UserPictureProperties::fromByteArray(QByteArray("anything")), UserPictureProperties());
    EXPECT_EQ(RoomPictureProperties::fromByteArray(QByteArray("anything")), RoomPictureProperties());
}

} // namespace
