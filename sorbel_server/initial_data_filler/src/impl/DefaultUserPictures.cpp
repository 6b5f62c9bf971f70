#include "impl/DefaultUserPictures.h"

#include "misc/FileUtil.h"

#include <QString>

// The resource data of a static library is registered again before the first read, in case the
// linker left out the object that registers it at start-up. Registering twice is harmless. The
// registration is declared outside every namespace, as the resource compiler defines it.
static void registerInitialDataFillerPictures()
{
    Q_INIT_RESOURCE(initial_data_filler_pictures);
}

namespace initial_data_filler_impl {

namespace {

QByteArray readDefaultUserPicture(const QString &fileName)
{
    QByteArray bytes;
    FileUtil::readAll(QStringLiteral(":/initial_data_filler/") + fileName, &bytes);
    return bytes;
}

} // namespace

DefaultUserPictures DefaultUserPictures::load()
{
    registerInitialDataFillerPictures();
    DefaultUserPictures pictures;
    pictures.m_adminUserPicture = readDefaultUserPicture(QStringLiteral("admin-user-picture.png"));
    pictures.m_bobUserPicture = readDefaultUserPicture(QStringLiteral("bob-user-picture.png"));
    pictures.m_aliceUserPicture = readDefaultUserPicture(QStringLiteral("alice-user-picture.png"));
    return pictures;
}

} // namespace initial_data_filler_impl
