#pragma once

#include <QByteArray>

namespace zip_test {

class ZipDirectoryReader;

// What decoding one entry through its cryptograph and compressor gave.
struct ZipDecodeResult
{
    QByteArray data;
    int cause = 0; // of the CZipException raised, 0 for none
    bool passwordAccepted = true;
    bool bytesStillExpected = false;
    bool spun = false; // decompress kept delivering nothing without ending
    quint32 crc = 0;
};

// Opens the entry's local header, then decodes its data as the archive does: the
// cryptograph for its encryption method checks the password, the compressor for its method
// delivers the data in pieces of pieceSize, then both end and the entry is closed.
ZipDecodeResult zipDecodeEntry(
    ZipDirectoryReader &reader, quint64 index, const QByteArray &password, quint32 pieceSize = 65536);

} // namespace zip_test
