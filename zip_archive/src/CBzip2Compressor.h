/*
 * Declares the compressor that handles bzip2 entries, with its options and stream state. One
 * bz_stream serves both directions, one entry at a time, between a begin call and its matching end
 * call. Memory is freed by the library or through the base's allocation record, depending on
 * m_trackAllocations.
 */
#pragma once

#include "CBaseLibCompressor.h"

#include <bzlib.h>

// Method 12 through the bzip2 library.
class CBzip2Compressor : public CBaseLibCompressor
{
public:
    class COptions : public CBaseLibCompressor::COptions
    {
    public:
        // takeOptions relies on this value before it casts, so it must stay unique to this class.
        int optionsType() const override { return OptionsTypeBzip2; }
        std::unique_ptr<CZipCompressor::COptions> copy() const override;

        // The small-memory switch of the decompressor.
        bool m_lowMemory = false;
    };

    explicit CBzip2Compressor(CZipStorage *storage);
    ~CBzip2Compressor() override;

    // Block size (in 100,000 bytes) for a compression level: 6 for -1, 1 for 0.
    static int blockSizeForLevel(int level);

    bool handlesMethod(quint16 method) const override;
    void beginCompression(int level, CZipFileHeader *header, CZipCryptograph *cryptograph) override;
    void beginDecompression(CZipFileHeader *header, CZipCryptograph *cryptograph) override;
    void compress(const void *buffer, quint32 size) override;
    quint32 decompress(void *buffer, quint32 size) override;
    void endCompression(bool afterException) override;
    void endDecompression(bool afterException) override;
    // Points into the compressor, so it is valid only as long as the compressor lives.
    const CZipCompressor::COptions *options() const override { return &m_options; }
    void takeOptions(const CZipCompressor::COptions &options) override;
    int causeOfLibraryCode(int code) const override;
    bool isLibraryCodeOk(int code) const override;

private:
    enum class StreamKind { None, Compress, Decompress };

    // Adapts bzip2's signed arguments to the unsigned ones of the base's allocate.
    static void *bzAllocate(void *opaque, int items, int size);
    static quint64 totalOut(const bz_stream &stream);
    static quint64 totalIn(const bz_stream &stream);
    void flushBuffer();
    void endStream();

    COptions m_options;
    bz_stream m_stream = {};
    // Which library end call is still owed; None when there is none.
    StreamKind m_streamKind = StreamKind::None;
};
