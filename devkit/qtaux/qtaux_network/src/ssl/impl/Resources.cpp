/*
 * Reads the embedded certificate files into memory once, the root bundle before the host chains,
 * and hands them out as one shared read-only list.
 */
#include "ssl/impl/Resources.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace qtaux_network_impl {

namespace {

const char ResourcesPrefix[] = ":/qtaux_network_impl/";

} // namespace

Resources::Resources()
{
    QByteArray rootBundle;
    load(QString::fromLatin1(RootCaCertificatesName), &rootBundle);
    // Appended even when load() has failed, and then empty, so that the first element stands for
    // the root bundle in either case and no host chain slips into its place.
    m_contents.append(rootBundle);

    const QString folder = QString::fromLatin1(ResourcesPrefix) + QString::fromLatin1(HostChainsFolderName);
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QByteArray chain;
        load(QString::fromLatin1(HostChainsFolderName) + QLatin1Char('/') + name, &chain);
        m_contents.append(chain);
    }
}

const Resources &Resources::instance()
{
    static const Resources resources;
    return resources;
}

bool Resources::load(const QString &name, QByteArray *out)
{
    const QString path = QString::fromLatin1(ResourcesPrefix) + name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().nospace() << "Cannot read file:" << path << ", SSL may not work properly.";
        return false;
    }
    *out = file.readAll();
    return true;
}

} // namespace qtaux_network_impl
