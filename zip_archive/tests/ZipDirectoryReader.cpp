/*
 * Builds a central directory over archive bytes in memory; read() has to load the entries before
 * names() or openAndClose() can use them.
 */
#include "ZipDirectoryReader.h"

#include "ZipTestTools.h"

namespace zip_test {

ZipDirectoryReader::ZipDirectoryReader(const QByteArray &bytes)
    : m_bytes(bytes)
{
    // Points into m_bytes, not the argument. m_bytes is declared first and so destroyed last,
    // after the objects that read through it.
    m_file.attachReadOnly(reinterpret_cast<const quint8 *>(m_bytes.constData()), quint64(m_bytes.size()));
    m_storage.attachFile(&m_file, 1, false);
    m_directory.attach(nullptr, &m_storage);
    m_directory.init();
}

int ZipDirectoryReader::read()
{
    return causeOf([this] { m_directory.read(false); });
}

int ZipDirectoryReader::openAndClose(quint64 index)
{
    return causeOf([this, index] {
        m_directory.openEntry(index);
        m_directory.closeEntry(false);
    });
}

QStringList ZipDirectoryReader::names()
{
    QStringList names;
    for (quint64 i = 0; i < m_directory.count(); ++i)
        names.append(m_directory.header(i)->fileName(CZipFileHeader::RawName::Keep));
    return names;
}

} // namespace zip_test
