#include "impl/InitialAdminPassword.h"

#include "prime/RandomUtil.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

namespace initial_data_filler_impl {

const QString InitialAdminPassword::FileName = QStringLiteral("initial-admin-password");

QString InitialAdminPassword::generate()
{
    static const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    // Bytes from the largest multiple of the alphabet's size up are drawn again, so that every
    // character is equally likely.
    const int unbiasedLimit = 256 - 256 % alphabet.size();
    QString password;
    while (password.size() < Length) {
        for (const char byte : RandomUtil::randomBytes(Length)) {
            const int value = static_cast<unsigned char>(byte);
            if (value < unbiasedLimit && password.size() < Length)
                password.append(QLatin1Char(alphabet.at(value % alphabet.size())));
        }
    }
    return password;
}

bool InitialAdminPassword::writeFile(const QString &filePath, const QString &password)
{
    // A new file gets its mode when it is created; an old one could keep wider permissions.
    if (QFile::exists(filePath) && !QFile::remove(filePath)) {
        qCritical() << "Cannot replace the initial administrator password file:" << filePath;
        return false;
    }
    QFile file(filePath);
    if (!file.open(
            QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCritical() << "Cannot create the initial administrator password file:" << filePath << ";"
                    << file.errorString();
        return false;
    }
    const QByteArray content = password.toUtf8() + '\n';
    const bool isWritten = file.write(content) == content.size() && file.flush();
    file.close();
    if (!isWritten || file.error() != QFileDevice::NoError) {
        qCritical() << "Cannot write the initial administrator password file:" << filePath << ";"
                    << file.errorString();
        QFile::remove(filePath);
        return false;
    }
    return true;
}

} // namespace initial_data_filler_impl
