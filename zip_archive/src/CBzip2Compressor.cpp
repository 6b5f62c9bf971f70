/*
 * Compresses and decompresses zip entries through bzip2's streaming calls. Compressed output
 * collects in m_buffer and flushBuffer encrypts and writes it; decompression reads into the same
 * buffer, decrypts there and unpacks straight into the caller's memory. m_compressedCount means
 * bytes waiting in the buffer when compressing, but bytes still to be read from storage when
 * decompressing. A begin call must come before the data calls and the matching end call after
 * them. m_streamKind tells which library clean-up is still due.
 */
#include "CBzip2Compressor.h"

#include "CZipCryptograph.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipStorage.h"

std::unique_ptr<CZipCompressor::COptions> CBzip2Compressor::COptions::copy() const
{
    return std::make_unique<COptions>(*this);
}

CBzip2Compressor::CBzip2Compressor(CZipStorage *storage)
    : CBaseLibCompressor(storage)
{
    m_stream.bzalloc = &CBzip2Compressor::bzAllocate;
    m_stream.bzfree = &CBaseLibCompressor::release;
}

CBzip2Compressor::~CBzip2Compressor()
{
    // With tracking on, the base destructor frees the recorded blocks; without it only the library
    // can free its state.
    if (!m_options.m_trackAllocations)
        endStream();
}

void *CBzip2Compressor::bzAllocate(void *opaque, int items, int size)
{
    // A negative value would turn into a huge unsigned one in the conversion below.
    if (items < 0 || size < 0)
        return nullptr;
    return allocate(opaque, unsigned(items), unsigned(size));
}

quint64 CBzip2Compressor::totalOut(const bz_stream &stream)
{
    // The high half is widened before the shift, or its bits would be lost. High 1 and low 5 give
    // 4294967301.
    return quint64(stream.total_out_hi32) << 32 | stream.total_out_lo32;
}

quint64 CBzip2Compressor::totalIn(const bz_stream &stream)
{
    return quint64(stream.total_in_hi32) << 32 | stream.total_in_lo32;
}

int CBzip2Compressor::blockSizeForLevel(int level)
{
    if (level == -1)
        return 6;
    if (level == 0)
        return 1;
    return level;
}

bool CBzip2Compressor::handlesMethod(quint16 method) const
{
    return method == CZipFileHeader::MethodBzip2;
}

void CBzip2Compressor::takeOptions(const CZipCompressor::COptions &options)
{
    // Options of another compressor are ignored; the cast below is valid only for this type.
    if (options.optionsType() != OptionsTypeBzip2)
        return;
    const auto &bzip2 = static_cast<const COptions &>(options);
    m_options.m_bufferSize = bzip2.m_bufferSize;
    m_options.m_trackAllocations = bzip2.m_trackAllocations;
    m_options.m_lowMemory = bzip2.m_lowMemory;
}

int CBzip2Compressor::causeOfLibraryCode(int code) const
{
    switch (code) {
    case BZ_SEQUENCE_ERROR:
        return CZipException::BzSequenceError;
    case BZ_PARAM_ERROR:
        return CZipException::BzParamError;
    case BZ_MEM_ERROR:
        return CZipException::BzMemError;
    case BZ_DATA_ERROR:
        return CZipException::BzDataError;
    case BZ_DATA_ERROR_MAGIC:
        return CZipException::BzDataErrorMagic;
    case BZ_IO_ERROR:
        return CZipException::BzIoError;
    case BZ_UNEXPECTED_EOF:
        return CZipException::BzUnexpectedEof;
    case BZ_OUTBUFF_FULL:
        return CZipException::BzOutbuffFull;
    case BZ_CONFIG_ERROR:
        return CZipException::BzConfigError;
    default:
        return CZipException::GenericError;
    }
}

bool CBzip2Compressor::isLibraryCodeOk(int code) const
{
    // The range covers BZ_OK, BZ_RUN_OK, BZ_FLUSH_OK and BZ_FINISH_OK. BZ_STREAM_END lies just
    // above it, so callers test for the end of the stream separately.
    return code >= BZ_OK && code <= BZ_FINISH_OK;
}

void CBzip2Compressor::endStream()
{
    if (m_streamKind == StreamKind::Compress)
        BZ2_bzCompressEnd(&m_stream);
    else if (m_streamKind == StreamKind::Decompress)
        BZ2_bzDecompressEnd(&m_stream);
    m_streamKind = StreamKind::None;
}

void CBzip2Compressor::beginCompression(int level, CZipFileHeader *header, CZipCryptograph *cryptograph)
{
    CZipCompressor::beginCompression(level, header, cryptograph);
    m_stream.next_out = m_buffer.data();
    m_stream.avail_out = m_buffer.size();
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    // Must be set before the init call, which already allocates through the callbacks.
    m_stream.opaque = m_options.m_trackAllocations ? allocationRecord() : nullptr;
    const int code = BZ2_bzCompressInit(&m_stream, blockSizeForLevel(level), 0, 0);
    if (!isLibraryCodeOk(code))
        raiseLibraryError(code, true);
    // Set only after a successful init, so endStream does not try to end a stream that was not
    // opened.
    m_streamKind = StreamKind::Compress;
}

void CBzip2Compressor::beginDecompression(CZipFileHeader *header, CZipCryptograph *cryptograph)
{
    CBaseLibCompressor::beginDecompression(header, cryptograph);
    m_stream.opaque = m_options.m_trackAllocations ? allocationRecord() : nullptr;
    const int code = BZ2_bzDecompressInit(&m_stream, 0, m_options.m_lowMemory ? 1 : 0);
    if (!isLibraryCodeOk(code))
        raiseLibraryError(code, true);
    m_streamKind = StreamKind::Decompress;
    // Empty input makes the first turn of decompress read from storage.
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
}

void CBzip2Compressor::flushBuffer()
{
    // The bytes are encrypted in place, then the whole buffer is offered to the library again.
    // Callers come here with a full buffer or, at the end, with a partly filled one.
    const auto count = quint32(m_compressedCount);
    if (m_cryptograph)
        m_cryptograph->encode(m_buffer.data(), count);
    m_storage->writeBytes(m_buffer.data(), count, CZipStorage::Span::AcrossVolumes);
    m_stream.next_out = m_buffer.data();
    m_stream.avail_out = m_buffer.size();
    m_compressedCount = 0;
}

void CBzip2Compressor::compress(const void *buffer, quint32 size)
{
    m_stream.next_in = static_cast<char *>(const_cast<void *>(buffer));
    m_stream.avail_in = size;
    // The entry's checksum covers the plain bytes, so it is taken before compression.
    addToEntryCrc(buffer, size);
    // The loop ends once the input is taken. Output may still sit in the buffer or inside the
    // library until a later call or endCompression brings it out.
    while (m_stream.avail_in > 0) {
        if (m_stream.avail_out == 0)
            flushBuffer();
        const quint64 before = totalOut(m_stream);
        const int code = BZ2_bzCompress(&m_stream, BZ_RUN);
        m_compressedCount += totalOut(m_stream) - before;
        if (!isLibraryCodeOk(code))
            raiseLibraryError(code, true);
    }
}

void CBzip2Compressor::endCompression(bool afterException)
{
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    if (!afterException) {
        // BZ_FINISH_OK means that more output is pending, so BZ_FINISH is repeated, with a flush
        // whenever the buffer is full, until BZ_STREAM_END.
        int code = BZ_FINISH_OK;
        do {
            if (m_stream.avail_out == 0)
                flushBuffer();
            const quint64 before = totalOut(m_stream);
            code = BZ2_bzCompress(&m_stream, BZ_FINISH);
            m_compressedCount += totalOut(m_stream) - before;
            if (code != BZ_STREAM_END && !isLibraryCodeOk(code))
                raiseLibraryError(code, true);
        } while (code != BZ_STREAM_END);
        if (m_compressedCount > 0)
            flushBuffer();
        // Cleared before the library call, so that an error raised from it does not lead to a
        // second end of the same stream.
        m_streamKind = StreamKind::None;
        code = BZ2_bzCompressEnd(&m_stream);
        if (!isLibraryCodeOk(code))
            raiseLibraryError(code, true);
        // The totals live in bz_stream itself and survive BZ2_bzCompressEnd. The compressed size
        // is added to what the header already holds, while the uncompressed size is replaced.
        m_fileHeader->m_compressedSize += totalOut(m_stream);
        m_fileHeader->m_uncompressedSize = totalIn(m_stream);
    }
    if (!m_options.m_trackAllocations)
        endStream();
    m_streamKind = StreamKind::None;
    // After a normal end the library has released its blocks and they are off the record; after an
    // exception with tracking on, this is what frees them.
    freeRecordedBlocks();
    m_buffer.release();
}

quint32 CBzip2Compressor::decompress(void *buffer, quint32 size)
{
    if (m_finished)
        return 0;
    // Capping the output at the remaining size keeps the subtraction below from going under zero:
    // a request for 4096 with 1000 left gets room for 1000.
    const auto room = quint32(qMin<quint64>(size, m_remainingUncompressed));
    m_stream.next_out = static_cast<char *>(buffer);
    m_stream.avail_out = room;
    quint32 delivered = 0;
    // With no room left, the remaining compressed bytes are still fed in, so that the library can
    // reach the end of the stream.
    const bool drain = room == 0;
    while (m_stream.avail_out > 0 || (drain && (m_compressedCount > 0 || m_stream.avail_in > 0))) {
        // New input is read only when the last is used up, since reading overwrites the buffer
        // that next_in points into.
        if (m_stream.avail_in == 0 && m_compressedCount > 0) {
            const auto count = quint32(qMin<quint64>(m_compressedCount, m_buffer.size()));
            m_storage->readBytes(m_buffer.data(), count, CZipStorage::Span::AcrossVolumes);
            if (m_cryptograph)
                m_cryptograph->decode(m_buffer.data(), count);
            m_compressedCount -= count;
            m_stream.next_in = m_buffer.data();
            m_stream.avail_in = count;
        }
        // The library moves next_out forward, so the start of the new output is kept for the
        // checksum.
        char *output = m_stream.next_out;
        const unsigned int inputBefore = m_stream.avail_in;
        const quint64 before = totalOut(m_stream);
        const int code = BZ2_bzDecompress(&m_stream);
        const auto produced = quint32(totalOut(m_stream) - before);
        addToOwnCrc(output, produced);
        m_remainingUncompressed -= produced;
        delivered += produced;
        // Bytes that came with the end of the stream are returned now; later calls return 0 at the
        // top.
        if (code == BZ_STREAM_END) {
            m_finished = true;
            return delivered;
        }
        if (!isLibraryCodeOk(code))
            raiseLibraryError(code, true);
        // All input is used and nothing came out, so another call could not help.
        if (produced == 0 && m_stream.avail_in == 0 && m_compressedCount == 0)
            break;
        // A call that neither took input nor gave output cannot make progress.
        if (produced == 0 && m_stream.avail_in == inputBefore)
            break;
    }
    // Reaching this point means no end of stream was seen. A non-empty request that got nothing is
    // therefore an error, while a short but non-empty result is returned as it is.
    if (delivered == 0 && size != 0)
        raiseLibraryError(CZipException::BadZipFile, false);
    return delivered;
}

void CBzip2Compressor::endDecompression(bool afterException)
{
    // After an exception with tracking on, the library is not called again; its blocks are freed
    // from the record below.
    if (!afterException || !m_options.m_trackAllocations)
        endStream();
    m_streamKind = StreamKind::None;
    freeRecordedBlocks();
    m_buffer.release();
}
