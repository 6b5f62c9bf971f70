#pragma once

#include "files/RecursiveFileIterator.h"

#include <QFileInfo>
#include <QStringList>

namespace initial_data_filler_impl {

// The regular files below the configured folders, depth first, in the order in which the
// file system lists them. A configured folder that does not exist is named in one warning
// when the walk is made and contributes nothing.
class TestDataFileWalk
{
public:
    explicit TestDataFileWalk(const QStringList &folders);

    // The next regular file, or an empty QFileInfo (empty path) when the walk is over.
    QFileInfo nextFile();

private:
    RecursiveFileIterator m_iterator;
};

} // namespace initial_data_filler_impl
