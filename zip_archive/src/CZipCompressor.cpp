/*
 * Shared base for the compressors: it picks one by method, sets up the buffer and counters for
 * each entry, hands over matching options and keeps the checksums. A begin call must come first,
 * since it stores the header and cryptograph that the later steps use; neither is owned here.
 */
#include "CZipCompressor.h"

#include "CBzip2Compressor.h"
#include "CDeflateCompressor.h"
#include "CZipCryptograph.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipStorage.h"

#include <zlib.h>

std::unique_ptr<CZipCompressor> CZipCompressor::newForMethod(quint16 method, CZipStorage *storage)
{
    // The mask clears bit 3, so exactly 0 and 8 give zero; 12 leaves 4 and goes on to the next
    // test.
    if ((method & 0xFFF7) == 0)
        return std::make_unique<CDeflateCompressor>(storage);
    if (method == CZipFileHeader::MethodBzip2)
        return std::make_unique<CBzip2Compressor>(storage);
    return nullptr;
}

CZipCompressor::CZipCompressor(CZipStorage *storage)
    : m_storage(storage)
{ }

CZipCompressor::~CZipCompressor() = default;

void CZipCompressor::beginCompression(int, CZipFileHeader *header, CZipCryptograph *cryptograph)
{
    allocateBuffer();
    m_cryptograph = cryptograph;
    m_fileHeader = header;
    m_compressedCount = 0;
}

void CZipCompressor::beginDecompression(CZipFileHeader *header, CZipCryptograph *cryptograph)
{
    allocateBuffer();
    m_fileHeader = header;
    m_cryptograph = cryptograph;
    const quint32 added = CZipCryptograph::addedBytes(header->m_encryptionMethod);
    // Stored bytes cannot be fewer than the encryption header and trailer around them.
    if (header->m_compressedSize < added)
        m_storage->raiseError(CZipException::BadZipFile);
    // Counts only the entry's own data: 112 stored bytes with 12 added by encryption leave 100.
    // The check above keeps this from wrapping.
    m_compressedCount = header->m_compressedSize - added;
    m_remainingUncompressed = header->m_uncompressedSize;
    m_crc32 = 0;
}

void CZipCompressor::endCompression(bool) { }

void CZipCompressor::endDecompression(bool) { }

const CZipCompressor::COptions *CZipCompressor::options() const
{
    return nullptr;
}

void CZipCompressor::takeOptions(const COptions &) { }

int CZipCompressor::causeOfLibraryCode(int code) const
{
    return code;
}

// Does nothing for a compressor without options, or when the map has no entry, or a null one, for
// its type.
void CZipCompressor::applyOptions(const COptionsMap &optionsMap)
{
    const COptions *own = options();
    if (!own)
        return;
    const auto found = optionsMap.find(own->optionsType());
    if (found != optionsMap.end() && found->second)
        takeOptions(*found->second);
}

void CZipCompressor::allocateBuffer()
{
    const COptions *own = options();
    const quint32 size = own && own->m_bufferSize != 0 ? own->m_bufferSize : DefaultBufferSize;
    // A buffer that already has this size is reused from one entry to the next.
    m_buffer.allocate(size);
}

// Continues the sum held in the header itself, so data may arrive in pieces of any size as long as
// their order is kept.
void CZipCompressor::addToEntryCrc(const void *data, quint32 size)
{
    m_fileHeader->m_crc32
        = quint32(crc32(m_fileHeader->m_crc32, static_cast<const Bytef *>(data), uInt(size)));
}

void CZipCompressor::addToOwnCrc(const void *data, quint32 size)
{
    m_crc32 = quint32(crc32(m_crc32, static_cast<const Bytef *>(data), uInt(size)));
}
