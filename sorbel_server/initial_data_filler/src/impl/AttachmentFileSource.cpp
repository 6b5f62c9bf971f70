/*
 * Walks the folders once, in the constructor, and lets next() cycle through the stored list.
 */
#include "impl/AttachmentFileSource.h"

#include "impl/TestDataFileWalk.h"

namespace initial_data_filler_impl {

AttachmentFileSource::AttachmentFileSource(const QStringList &attachmentsDirs)
{
    TestDataFileWalk walk(attachmentsDirs);
    for (QFileInfo file = walk.nextFile(); !file.filePath().isEmpty(); file = walk.nextFile())
        m_files.append(file);
}

QFileInfo AttachmentFileSource::next()
{
    if (m_files.isEmpty())
        return QFileInfo();
    // With three files, the fourth call finds index 3 and starts again at 0.
    if (m_nextIndex < 0 || m_nextIndex >= m_files.size())
        m_nextIndex = 0;
    return m_files.at(m_nextIndex++);
}

} // namespace initial_data_filler_impl
