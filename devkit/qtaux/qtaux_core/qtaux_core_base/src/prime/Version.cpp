#include "prime/Version.h"

#include <QDebug>
#include <QStringList>

Version::Version(int majorVersion, int minorVersion, int patchVersion, int buildVersion)
    : m_isNull(false)
    , m_major(majorVersion)
    , m_minor(minorVersion)
    , m_patch(patchVersion)
    , m_build(buildVersion)
{ }

Version Version::fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() > 4) {
        qCritical() << "Invalid version format:" << text;
        return Version();
    }
    // "1.2" gives 1.2.0.0. An empty text still splits into one empty part, which toInt refuses.
    int numbers[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok, 10);
        if (!ok) {
            qCritical() << "Invalid version format:" << text;
            return Version();
        }
    }
    return Version(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString Version::toString() const
{
    return toStringWithoutBuild() + QLatin1Char('.') + QString::number(m_build);
}

QString Version::toStringWithoutBuild() const
{
    return QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
}
