/*
 * Decodes one entry without the archive class in between, so that tests can look at each stage's
 * outcome. The directory opens the entry, the cryptograph takes the password, and the compressor
 * then pulls data from the reader's storage until it delivers nothing. A CZipException is turned
 * into a cause in the result, not passed on.
 */
#include "ZipEntryDecoder.h"

#include "CZipAutoBuffer.h"
#include "CZipCompressor.h"
#include "CZipCryptograph.h"
#include "CZipException.h"
#include "ZipDirectoryReader.h"

namespace zip_test {

ZipDecodeResult zipDecodeEntry(
    ZipDirectoryReader &reader, quint64 index, const QByteArray &password, quint32 pieceSize)
{
    ZipDecodeResult result;
    try {
        reader.m_directory.openEntry(index);
        CZipFileHeader *header = reader.m_directory.header(index);
        std::unique_ptr<CZipCryptograph> cryptograph
            = CZipCryptograph::newForMethod(header->m_encryptionMethod);
        if (cryptograph) {
            const CZipAutoBuffer passwordBuffer(password.constData(), quint32(password.size()));
            if (!cryptograph->beginDecoding(passwordBuffer, *header, reader.m_storage)) {
                result.passwordAccepted = false;
                reader.m_directory.closeEntry(true);
                return result;
            }
        }
        std::unique_ptr<CZipCompressor> compressor
            = CZipCompressor::newForMethod(header->m_method, &reader.m_storage);
        if (!compressor) {
            result.cause = -1;
            return result;
        }
        // The compressor gets a bare pointer, null when newForMethod gave no cryptograph. The
        // cryptograph is declared first and so outlives it.
        compressor->beginDecompression(header, cryptograph.get());
        QByteArray piece(qsizetype(pieceSize), Qt::Uninitialized);
        for (int calls = 0;; ++calls) {
            // The cap counts calls, not bytes: with pieceSize 1, an entry longer than 100,000
            // bytes reaches it.
            if (calls > 100000) {
                result.spun = true;
                break;
            }
            const quint32 count = compressor->decompress(piece.data(), pieceSize);
            if (count == 0)
                break;
            result.data.append(piece.constData(), qsizetype(count));
        }
        // A zero count ends the loop whether or not all data came; the remainder tells the two
        // apart.
        result.bytesStillExpected = compressor->remainingUncompressed() > 0;
        result.crc = compressor->crc();
        compressor->endDecompression(false);
        if (cryptograph)
            cryptograph->endDecoding(*header, reader.m_storage);
        reader.m_directory.closeEntry(false);
    } catch (const CZipException &exception) {
        result.cause = exception.m_cause;
        reader.m_directory.closeEntry(true);
    }
    return result;
}

} // namespace zip_test
