/*
 * Narrows a recursive folder iteration to its regular files and warns early about missing folders.
 */
#include "impl/TestDataFileWalk.h"

#include <QDebug>

namespace initial_data_filler_impl {

TestDataFileWalk::TestDataFileWalk(const QStringList &folders)
    : m_iterator(folders)
{
    for (const QString &folder : folders) {
        if (!QFileInfo::exists(folder))
            qWarning() << "Test data folder does not exist:" << folder;
    }
}

QFileInfo TestDataFileWalk::nextFile()
{
    for (;;) {
        const QFileInfo entry = m_iterator.next();
        // An empty path marks the end and is passed on, so that callers' loops can stop on it.
        if (entry.filePath().isEmpty() || entry.isFile())
            return entry;
    }
}

} // namespace initial_data_filler_impl
