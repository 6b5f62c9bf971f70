#pragma once

#include "CZipCompressor.h"

#include <vector>

// A compressor over a library with its own memory management, whose blocks it can record
// and free when an entry ends without the library's own clean-up.
class CBaseLibCompressor : public CZipCompressor
{
public:
    class COptions : public CZipCompressor::COptions
    {
    public:
        bool m_trackAllocations = true;
    };

    explicit CBaseLibCompressor(CZipStorage *storage);
    ~CBaseLibCompressor() override;

    void beginDecompression(CZipFileHeader *header, CZipCryptograph *cryptograph) override;
    virtual bool isLibraryCodeOk(int code) const = 0;

    // The allocation callbacks of both libraries; opaque is the record, or null when
    // allocations are not tracked. Sizes are counted in 32 bits.
    static void *allocate(void *opaque, unsigned int items, unsigned int size);
    static void release(void *opaque, void *block);

protected:
    using AllocationRecord = std::vector<void *>;

    [[noreturn]] void raiseLibraryError(int code, bool isLibraryCode) const;
    void freeRecordedBlocks();
    AllocationRecord *allocationRecord() { return &m_allocations; }

    bool m_finished = false;

private:
    AllocationRecord m_allocations;
};
