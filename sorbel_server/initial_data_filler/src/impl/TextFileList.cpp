/*
 * Collects the matching paths once, at construction, and then cycles through them without looking
 * at the folders again.
 */
#include "impl/TextFileList.h"

#include "impl/TestDataFileWalk.h"

namespace initial_data_filler_impl {

TextFileList::TextFileList(const QStringList &folders)
{
    TestDataFileWalk walk(folders);
    for (QFileInfo file = walk.nextFile(); !file.filePath().isEmpty(); file = walk.nextFile()) {
        const QString path = file.absoluteFilePath();
        if (path.toLower().endsWith(QLatin1String(".txt")))
            m_filePaths.append(path);
    }
}

QString TextFileList::next()
{
    if (m_filePaths.isEmpty())
        return QString();
    // The index starts at -1, so with 2 files the calls use 0, 1, 0.
    ++m_index;
    if (m_index < 0 || m_index >= m_filePaths.size())
        m_index = 0;
    return m_filePaths.at(m_index);
}

} // namespace initial_data_filler_impl
