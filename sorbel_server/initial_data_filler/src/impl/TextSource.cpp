/*
 * Reads texts line by line from one open file at a time and moves on when it ends. A null stream
 * means that the supply is over.
 */
#include "impl/TextSource.h"

#include <QDebug>
#include <QStringConverter>

namespace initial_data_filler_impl {

TextSource::TextSource(const QStringList &textsDirs)
    : m_fileList(textsDirs)
{
    switchToNextTextFile();
}

TextSource::~TextSource() = default;

void TextSource::switchToNextTextFile()
{
    // The stream reads through a plain pointer to the file, so it has to go first.
    m_stream.reset();
    m_file.reset();
    const QString path = m_fileList.next();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        qCritical() << "Cannot open file for reading:" << path;
        return;
    }
    m_file = std::move(file);
    m_stream = std::make_unique<QTextStream>(m_file.get());
    m_stream->setEncoding(QStringConverter::Utf8);
}

QString TextSource::nextText()
{
    // The limit ends the search when all files are blank; cycling through them would otherwise go
    // on forever.
    for (int tries = 0; tries < 10 && m_stream; ++tries) {
        if (m_stream->atEnd()) {
            switchToNextTextFile();
            continue;
        }
        const QString line = m_stream->readLine().trimmed();
        if (!line.isEmpty())
            return line;
    }
    return QString();
}

} // namespace initial_data_filler_impl
