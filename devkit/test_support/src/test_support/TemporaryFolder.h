#pragma once

#include <QString>
#include <QTemporaryDir>

namespace test_support {

// A fresh folder for one test, removed with everything in it when the object goes.
class TemporaryFolder
{
public:
    TemporaryFolder();

    bool isValid() const;
    QString path() const;
    // Absolute path of a name inside the folder.
    QString filePath(const QString &name) const;
    // Writes the bytes into a file inside the folder (creating sub-folders) and returns its path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

} // namespace test_support
