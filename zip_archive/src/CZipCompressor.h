#pragma once

#include "CZipAutoBuffer.h"

#include <map>
#include <memory>

class CZipCryptograph;
class CZipFileHeader;
class CZipStorage;

// Turns one entry's data into its stored form and back, streaming through a buffer of its
// own and through the entry's cryptograph.
class CZipCompressor
{
public:
    static constexpr quint32 DefaultBufferSize = 0x20000;
    static constexpr int OptionsTypeDeflate = 1;
    static constexpr int OptionsTypeBzip2 = 2;

    class COptions
    {
    public:
        virtual ~COptions() = default;
        virtual int optionsType() const = 0;
        virtual std::unique_ptr<COptions> copy() const = 0;

        // 0 means the default size.
        quint32 m_bufferSize = DefaultBufferSize;
    };
    // The archive's options by type; the map owns them.
    using COptionsMap = std::map<int, std::unique_ptr<COptions>>;

    // A deflate compressor for methods 0 and 8, a bzip2 one for 12, null otherwise.
    static std::unique_ptr<CZipCompressor> newForMethod(quint16 method, CZipStorage *storage);

    explicit CZipCompressor(CZipStorage *storage);
    virtual ~CZipCompressor();
    CZipCompressor(const CZipCompressor &) = delete;
    CZipCompressor &operator=(const CZipCompressor &) = delete;

    virtual bool handlesMethod(quint16 method) const = 0;
    virtual void beginCompression(int level, CZipFileHeader *header, CZipCryptograph *cryptograph);
    virtual void beginDecompression(CZipFileHeader *header, CZipCryptograph *cryptograph);
    virtual void compress(const void *buffer, quint32 size) = 0;
    // Delivers at most size bytes, never more than the header's uncompressed size in all;
    // 0 when the data has ended.
    virtual quint32 decompress(void *buffer, quint32 size) = 0;
    virtual void endCompression(bool afterException);
    virtual void endDecompression(bool afterException);
    virtual const COptions *options() const;
    virtual void takeOptions(const COptions &options);
    virtual int causeOfLibraryCode(int code) const;

    void applyOptions(const COptionsMap &optionsMap);

    // Bytes of decompressed data still expected from the entry.
    quint64 remainingUncompressed() const { return m_remainingUncompressed; }
    // CRC-32 of the data delivered by decompress so far.
    quint32 crc() const { return m_crc32; }

protected:
    void allocateBuffer();
    void addToEntryCrc(const void *data, quint32 size);
    void addToOwnCrc(const void *data, quint32 size);

    CZipStorage *m_storage = nullptr;
    CZipAutoBuffer m_buffer;
    CZipCryptograph *m_cryptograph = nullptr;
    CZipFileHeader *m_fileHeader = nullptr;
    quint64 m_remainingUncompressed = 0;
    quint64 m_compressedCount = 0;
    quint32 m_crc32 = 0;
};
