/*
 * Puts temporary files into a chosen folder, named after the application, and ignores the mode
 * asked for when opening them.
 */
#include "UnbufferedTemporaryFile.h"

#include <QCoreApplication>
#include <QDir>

namespace http_server_core_impl {

UnbufferedTemporaryFile::UnbufferedTemporaryFile(const QString &folder)
{
    if (!folder.isEmpty()) {
        QString name = QCoreApplication::applicationName();
        if (name.isEmpty()) {
            name = QStringLiteral("upload");
        }
        // QTemporaryFile replaces the XXXXXX with characters that make the name unique.
        setFileTemplate(QDir(folder).filePath(name + QStringLiteral(".XXXXXX")));
    }
}

bool UnbufferedTemporaryFile::open(OpenMode)
{
    return QTemporaryFile::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

} // namespace http_server_core_impl
