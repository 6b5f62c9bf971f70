#pragma once

#include <QFileInfo>
#include <QList>
#include <QStringList>

// Walks folder trees depth first (pre-order), one entry per call, without listing the whole
// tree in advance. Roots are returned too; entries that vanished before their turn and
// roots that do not exist are skipped; hidden entries are not listed. A link to a folder
// counts as a folder, but a folder is not entered again below itself, so a link to an
// ancestor does not make the walk endless.
class RecursiveFileIterator
{
public:
    explicit RecursiveFileIterator(const QStringList &rootPaths);

    // The next entry, or an empty QFileInfo (empty path) when the walk is over.
    QFileInfo next();

private:
    struct Level
    {
        // The canonical path of the folder whose entries these are; empty for the roots.
        QString canonicalFolder;
        QList<QFileInfo> entries;
    };

    bool isOnCurrentPath(const QString &canonicalFolder) const;

    QStringList m_rootPaths;
    QList<Level> m_stack;
};
