#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace test_support {

TemporaryFolder::TemporaryFolder()
    : m_dir(QDir::tempPath() + QStringLiteral("/sorbel-test-XXXXXX"))
{
}

bool TemporaryFolder::isValid() const
{
    return m_dir.isValid();
}

QString TemporaryFolder::path() const
{
    return m_dir.path();
}

QString TemporaryFolder::filePath(const QString &name) const
{
    return m_dir.filePath(name);
}

QString TemporaryFolder::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

} // namespace test_support
