#include "ZipFuzzDriver.h"

#include "CZipCentralDir.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipMemFile.h"
#include "CZipStorage.h"

namespace zip_test {

void zipFuzzOneInput(const QByteArray &bytes)
{
    CZipMemFile file;
    file.attachReadOnly(reinterpret_cast<const quint8 *>(bytes.constData()), quint64(bytes.size()));
    CZipStorage storage;
    storage.attachFile(&file, 1, false);
    CZipCentralDir directory;
    directory.attach(nullptr, &storage);
    directory.init();
    try {
        directory.read(false);
    } catch (const CZipException &) {
        return;
    }
    for (quint64 i = 0; i < directory.count(); ++i) {
        CZipFileHeader *header = directory.header(i);
        try {
            header->isDirectory();
            header->modifiedTime();
            header->comment();
            directory.openEntry(i);
            directory.closeEntry(false);
        } catch (const CZipException &) {
            directory.closeEntry(true);
        }
    }
}

} // namespace zip_test
