/*
 * Keeps the walk's position as a stack of levels, each holding the entries of one folder that are
 * still to be returned. next() takes from the top level, drops it once empty, and pushes a new
 * level when the entry is a folder. The stack so also names the folders on the current path, which
 * isOnCurrentPath() searches.
 */
#include "files/RecursiveFileIterator.h"

#include <QDir>

RecursiveFileIterator::RecursiveFileIterator(const QStringList &rootPaths)
    : m_rootPaths(rootPaths)
{
    Level roots;
    for (const QString &path : rootPaths) {
        roots.entries.append(QFileInfo(path));
    }
    m_stack.append(roots);
}

bool RecursiveFileIterator::isOnCurrentPath(const QString &canonicalFolder) const
{
    for (const Level &level : m_stack) {
        if (level.canonicalFolder == canonicalFolder) {
            return true;
        }
    }
    return false;
}

QFileInfo RecursiveFileIterator::next()
{
    while (!m_stack.isEmpty()) {
        Level &top = m_stack.last();
        if (top.entries.isEmpty()) {
            m_stack.removeLast();
            continue;
        }
        QFileInfo entry = top.entries.takeFirst();
        // The listing may be old by now, so cached state is dropped before exists() and isDir()
        // are asked.
        entry.refresh();
        if (!entry.exists()) {
            continue;
        }
        if (entry.isDir()) {
            const QString canonicalFolder = entry.canonicalFilePath();
            // A folder reached again below itself (through a link) is returned but not entered.
            if (!canonicalFolder.isEmpty() && !isOnCurrentPath(canonicalFolder)) {
                Level level;
                level.canonicalFolder = canonicalFolder;
                level.entries = QDir(entry.absoluteFilePath())
                                    .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
                // Appending may move the levels in memory, so top must not be used after this.
                m_stack.append(level);
            }
        }
        return entry;
    }
    return QFileInfo();
}
