#pragma once

#include <QStringList>

namespace initial_data_filler_impl {

// The ".txt" files (any case) below the configured folders, handed out in turn, the first
// again after the last.
class TextFileList
{
public:
    explicit TextFileList(const QStringList &folders);

    // The absolute path of the next file; empty when there is none.
    QString next();

    const QStringList &filePaths() const { return m_filePaths; }

private:
    QStringList m_filePaths;
    int m_index = -1;
};

} // namespace initial_data_filler_impl
