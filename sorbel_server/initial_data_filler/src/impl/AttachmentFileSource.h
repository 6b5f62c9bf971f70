#pragma once

#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace initial_data_filler_impl {

// Every regular file below the configured folders, handed out in turn, the first again after
// the last.
class AttachmentFileSource
{
public:
    explicit AttachmentFileSource(const QStringList &attachmentsDirs);

    // The next file; an empty QFileInfo when there is none.
    QFileInfo next();

    const QList<QFileInfo> &files() const { return m_files; }

private:
    QList<QFileInfo> m_files;
    int m_nextIndex = 0;
};

} // namespace initial_data_filler_impl
