/*
 * Keeps only the path of the picture; readPicture() reads the file anew on each call, so a
 * character in a list costs little memory.
 */
#include "impl/Character.h"

#include "misc/FileUtil.h"

namespace initial_data_filler_impl {

Character::Character(const QString &userName, const QString &displayName, const QString &pictureFilePath)
    : m_isNull(false)
    , m_userName(userName)
    , m_displayName(displayName)
    , m_pictureFilePath(pictureFilePath)
{ }

QByteArray Character::readPicture() const
{
    QByteArray bytes;
    if (!FileUtil::readAll(m_pictureFilePath, &bytes))
        return QByteArray();
    return bytes;
}

} // namespace initial_data_filler_impl
