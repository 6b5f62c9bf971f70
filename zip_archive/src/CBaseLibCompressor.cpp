/*
 * Supplies the allocation callbacks and error raising shared by the library-backed compressors.
 * Blocks handed to a library are recorded when opaque points to the record, and release takes them
 * out again. Whatever is left can then be freed without the library's help.
 */
#include "CBaseLibCompressor.h"

#include "CZipAbstractFile.h"
#include "CZipException.h"
#include "CZipStorage.h"

#include <algorithm>
#include <cstdlib>

CBaseLibCompressor::CBaseLibCompressor(CZipStorage *storage)
    : CZipCompressor(storage)
{ }

CBaseLibCompressor::~CBaseLibCompressor()
{
    freeRecordedBlocks();
}

void CBaseLibCompressor::beginDecompression(CZipFileHeader *header, CZipCryptograph *cryptograph)
{
    CZipCompressor::beginDecompression(header, cryptograph);
    m_finished = false;
}

void *CBaseLibCompressor::allocate(void *opaque, unsigned int items, unsigned int size)
{
    const quint64 bytes = quint64(items) * quint64(size);
    // 65536 items of 65536 bytes would wrap to 0 in 32 bits; the 64-bit product is refused.
    if (bytes > 0xFFFFFFFFu)
        return nullptr;
    // malloc(0) may return null, which a library would read as out of memory.
    void *block = std::malloc(size_t(bytes == 0 ? 1 : bytes));
    if (block && opaque) {
        try {
            static_cast<AllocationRecord *>(opaque)->push_back(block);
        } catch (const std::bad_alloc &) {
            // An exception must not pass through the C library, so a failed record becomes a
            // failed allocation.
            std::free(block);
            return nullptr;
        }
    }
    return block;
}

void CBaseLibCompressor::release(void *opaque, void *block)
{
    if (opaque) {
        auto *record = static_cast<AllocationRecord *>(opaque);
        const auto found = std::find(record->begin(), record->end(), block);
        if (found != record->end())
            record->erase(found);
    }
    std::free(block);
}

void CBaseLibCompressor::freeRecordedBlocks()
{
    for (void *block : m_allocations)
        std::free(block);
    m_allocations.clear();
}

void CBaseLibCompressor::raiseLibraryError(int code, bool isLibraryCode) const
{
    const int cause = isLibraryCode ? causeOfLibraryCode(code) : code;
    const QString path
        = m_storage->isClosed(true) || !m_storage->file() ? QString() : m_storage->file()->filePath();
    CZipException::raise(cause, path);
}
