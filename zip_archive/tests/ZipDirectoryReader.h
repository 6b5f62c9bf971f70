#pragma once

#include "CZipCentralDir.h"
#include "CZipFileHeader.h"
#include "CZipMemFile.h"
#include "CZipStorage.h"

#include <QByteArray>
#include <QStringList>

namespace zip_test {

// A central directory over archive bytes held in memory, as the archive builds one.
class ZipDirectoryReader
{
public:
    explicit ZipDirectoryReader(const QByteArray &bytes);
    ZipDirectoryReader(const ZipDirectoryReader &) = delete;
    ZipDirectoryReader &operator=(const ZipDirectoryReader &) = delete;

    // Reads the directory; returns the cause raised, or 0.
    int read();
    // Opens and closes the entry's local header; returns the cause raised, or 0.
    int openAndClose(quint64 index);
    QStringList names();

    QByteArray m_bytes;
    CZipMemFile m_file;
    CZipStorage m_storage;
    CZipCentralDir m_directory;
};

} // namespace zip_test
