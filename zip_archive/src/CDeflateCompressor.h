#pragma once

#include "CBaseLibCompressor.h"

#include <zlib.h>

// Methods 0 (stored, copied without a library call) and 8 (raw deflate through zlib).
class CDeflateCompressor : public CBaseLibCompressor
{
public:
    class COptions : public CBaseLibCompressor::COptions
    {
    public:
        int optionsType() const override { return OptionsTypeDeflate; }
        std::unique_ptr<CZipCompressor::COptions> copy() const override;

        // After the data, the stream must report its end (cause 101 otherwise).
        bool m_verifyStreamEnd = true;
    };

    explicit CDeflateCompressor(CZipStorage *storage);
    ~CDeflateCompressor() override;

    bool handlesMethod(quint16 method) const override;
    void beginCompression(int level, CZipFileHeader *header, CZipCryptograph *cryptograph) override;
    void beginDecompression(CZipFileHeader *header, CZipCryptograph *cryptograph) override;
    void compress(const void *buffer, quint32 size) override;
    quint32 decompress(void *buffer, quint32 size) override;
    void endCompression(bool afterException) override;
    void endDecompression(bool afterException) override;
    const CZipCompressor::COptions *options() const override { return &m_options; }
    void takeOptions(const CZipCompressor::COptions &options) override;
    int causeOfLibraryCode(int code) const override;
    bool isLibraryCodeOk(int code) const override;

private:
    bool isStored() const;
    void flushBuffer();
    void readInput();

    COptions m_options;
    enum class StreamKind { None, Deflate, Inflate };
    // Ends a library stream that is still open (without an allocation record its blocks
    // would be lost otherwise).
    void endStream();

    z_stream m_stream = {};
    StreamKind m_streamKind = StreamKind::None;
};
