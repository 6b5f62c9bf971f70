#pragma once

#include "impl/TextFileList.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>

namespace initial_data_filler_impl {

// Message texts: the non-blank lines of the text files, trimmed, one file after the other and
// the first again after the last. A file that cannot be opened ends the supply: from then on
// every text is empty.
class TextSource
{
public:
    explicit TextSource(const QStringList &textsDirs);
    ~TextSource();

    // The next non-blank line; empty when there is no open file or ten tries (blank lines and
    // file ends) found none.
    QString nextText();

private:
    void switchToNextTextFile();

    TextFileList m_fileList;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QTextStream> m_stream;
};

} // namespace initial_data_filler_impl
