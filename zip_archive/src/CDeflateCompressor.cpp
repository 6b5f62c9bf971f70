/*
 * Handles both stored and deflated zip entries. Deflated data runs through zlib, while stored data
 * is copied with the z_stream serving merely as a set of cursors and counters. Writing fills
 * m_buffer, which flushBuffer encrypts and hands to storage; reading refills it through readInput
 * and delivers straight into the caller's memory. m_compressedCount is the amount waiting in the
 * buffer when writing and the amount left in storage when reading. A begin call sets up the
 * stream, and the matching end call settles the sizes or frees what an aborted entry left.
 */
#include "CDeflateCompressor.h"

#include "CZipCryptograph.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipStorage.h"

#include <cstring>

std::unique_ptr<CZipCompressor::COptions> CDeflateCompressor::COptions::copy() const
{
    return std::make_unique<COptions>(*this);
}

CDeflateCompressor::CDeflateCompressor(CZipStorage *storage)
    : CBaseLibCompressor(storage)
{
    m_stream.zalloc = &CBaseLibCompressor::allocate;
    m_stream.zfree = &CBaseLibCompressor::release;
}

CDeflateCompressor::~CDeflateCompressor()
{
    // With the allocation record, the base frees what an unfinished stream holds.
    if (!m_options.m_trackAllocations)
        endStream();
}

void CDeflateCompressor::endStream()
{
    // A stored entry leaves the kind at None, so no zlib call is made for it. Resetting the kind
    // afterwards makes a repeated call harmless.
    if (m_streamKind == StreamKind::Deflate)
        deflateEnd(&m_stream);
    else if (m_streamKind == StreamKind::Inflate)
        inflateEnd(&m_stream);
    m_streamKind = StreamKind::None;
}

bool CDeflateCompressor::handlesMethod(quint16 method) const
{
    return method == CZipFileHeader::MethodStored || method == CZipFileHeader::MethodDeflated;
}

bool CDeflateCompressor::isStored() const
{
    return m_fileHeader->m_method == CZipFileHeader::MethodStored;
}

void CDeflateCompressor::takeOptions(const CZipCompressor::COptions &options)
{
    // The cast below is valid only for this compressor's own options; others leave the settings
    // unchanged.
    if (options.optionsType() != OptionsTypeDeflate)
        return;
    const auto &deflate = static_cast<const COptions &>(options);
    m_options.m_bufferSize = deflate.m_bufferSize;
    m_options.m_trackAllocations = deflate.m_trackAllocations;
    m_options.m_verifyStreamEnd = deflate.m_verifyStreamEnd;
}

int CDeflateCompressor::causeOfLibraryCode(int code) const
{
    switch (code) {
    case Z_STREAM_END:
        return CZipException::ZlibStreamEnd;
    case Z_NEED_DICT:
        return CZipException::ZlibNeedDict;
    case Z_ERRNO:
        return CZipException::ZlibErrno;
    case Z_STREAM_ERROR:
        return CZipException::ZlibStreamError;
    case Z_DATA_ERROR:
        return CZipException::ZlibDataError;
    case Z_MEM_ERROR:
        return CZipException::ZlibMemError;
    case Z_BUF_ERROR:
        return CZipException::ZlibBufError;
    case Z_VERSION_ERROR:
        return CZipException::ZlibVersionError;
    default:
        return CZipException::GenericError;
    }
}

bool CDeflateCompressor::isLibraryCodeOk(int code) const
{
    // Z_STREAM_END is not in the list, so the places that expect the end of a stream test for it
    // themselves. Z_BUF_ERROR counts as a failure.
    return code == Z_OK || code == Z_NEED_DICT;
}

void CDeflateCompressor::beginCompression(int level, CZipFileHeader *header, CZipCryptograph *cryptograph)
{
    CZipCompressor::beginCompression(level, header, cryptograph);
    m_stream.next_out = reinterpret_cast<Bytef *>(m_buffer.data());
    m_stream.avail_out = m_buffer.size();
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    // No zlib init resets the totals of a stored entry, and endCompression takes the sizes from
    // them.
    m_stream.total_in = 0;
    m_stream.total_out = 0;
    if (!isStored()) {
        // zlib allocates during init, so the record must be in place before it.
        m_stream.opaque = m_options.m_trackAllocations ? allocationRecord() : nullptr;
        // Negative window bits select raw deflate, without zlib's header and trailer, as zip
        // entries require.
        const int code = deflateInit2_(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
            zlibVersion(), int(sizeof(z_stream)));
        if (!isLibraryCodeOk(code))
            raiseLibraryError(code, true);
        // Set only once init has succeeded, so a failed init leaves no stream to end.
        m_streamKind = StreamKind::Deflate;
    }
}

void CDeflateCompressor::beginDecompression(CZipFileHeader *header, CZipCryptograph *cryptograph)
{
    CBaseLibCompressor::beginDecompression(header, cryptograph);
    if (!isStored()) {
        m_stream.opaque = m_options.m_trackAllocations ? allocationRecord() : nullptr;
        // The window bits are negative here as well, since the entry holds raw deflate data.
        const int code = inflateInit2_(&m_stream, -MAX_WBITS, zlibVersion(), int(sizeof(z_stream)));
        if (!isLibraryCodeOk(code))
            raiseLibraryError(code, true);
        m_streamKind = StreamKind::Inflate;
    }
    // With no input on hand, the first turn of decompress goes to readInput.
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    m_stream.total_out = 0;
}

void CDeflateCompressor::flushBuffer()
{
    // Encryption happens in place, and only on the bytes produced since the last flush.
    const auto count = quint32(m_compressedCount);
    if (m_cryptograph)
        m_cryptograph->encode(m_buffer.data(), count);
    m_storage->writeBytes(m_buffer.data(), count, CZipStorage::Span::AcrossVolumes);
    m_stream.next_out = reinterpret_cast<Bytef *>(m_buffer.data());
    m_stream.avail_out = m_buffer.size();
    m_compressedCount = 0;
}

void CDeflateCompressor::compress(const void *buffer, quint32 size)
{
    m_stream.next_in = static_cast<Bytef *>(const_cast<void *>(buffer));
    m_stream.avail_in = size;
    addToEntryCrc(buffer, size);
    while (m_stream.avail_in > 0) {
        if (m_stream.avail_out == 0)
            flushBuffer();
        if (!isStored()) {
            // The growth of total_out is what this call put into the buffer.
            const uLong before = m_stream.total_out;
            const int code = deflate(&m_stream, Z_NO_FLUSH);
            m_compressedCount += m_stream.total_out - before;
            if (!isLibraryCodeOk(code))
                raiseLibraryError(code, true);
        } else {
            // With 1000 bytes of input and 300 free in the buffer, 300 are copied, the next turn
            // flushes, and copying goes on with the other 700.
            const quint32 count = qMin(m_stream.avail_in, m_stream.avail_out);
            std::memcpy(m_stream.next_out, m_stream.next_in, count);
            m_stream.next_in += count;
            m_stream.avail_in -= count;
            m_stream.next_out += count;
            m_stream.avail_out -= count;
            // zlib keeps these totals for deflated data; for stored data they are kept by hand, so
            // endCompression can read the sizes the same way for both.
            m_stream.total_in += count;
            m_stream.total_out += count;
            m_compressedCount += count;
        }
    }
}

void CDeflateCompressor::endCompression(bool afterException)
{
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    if (!afterException) {
        if (!isStored()) {
            // With Z_FINISH, Z_OK means that output is still pending, so the call is repeated with
            // a freshly flushed buffer until Z_STREAM_END. Another code ends the loop and is
            // raised.
            int code = Z_OK;
            do {
                if (m_stream.avail_out == 0)
                    flushBuffer();
                const uLong before = m_stream.total_out;
                code = deflate(&m_stream, Z_FINISH);
                m_compressedCount += m_stream.total_out - before;
            } while (code == Z_OK);
            if (code != Z_STREAM_END)
                raiseLibraryError(code, true);
        }
        // Writes the last, partly filled buffer, for stored entries as well.
        if (m_compressedCount > 0)
            flushBuffer();
        if (!isStored()) {
            // Cleared first, so that an error raised below does not cause a second deflateEnd.
            m_streamKind = StreamKind::None;
            const int code = deflateEnd(&m_stream);
            if (!isLibraryCodeOk(code))
                raiseLibraryError(code, true);
        }
        // Added to what the header already counts as compressed, whereas the uncompressed size is
        // simply set.
        m_fileHeader->m_compressedSize += m_stream.total_out;
        m_fileHeader->m_uncompressedSize = m_stream.total_in;
    }
    if (!m_options.m_trackAllocations)
        endStream();
    m_streamKind = StreamKind::None;
    // Blocks that deflateEnd released are already off the record, so nothing is freed twice.
    freeRecordedBlocks();
    m_buffer.release();
}

void CDeflateCompressor::readInput()
{
    // Reads at most one buffer: with 100000 bytes left and a buffer of 65536, the first call takes
    // 65536 and the second 34464.
    const auto count = quint32(qMin<quint64>(m_compressedCount, m_buffer.size()));
    // avail_in stays 0, which tells the caller that storage has no more: the stored branch stops,
    // and inflate reports an error if it can make no progress.
    if (count == 0)
        return;
    m_storage->readBytes(m_buffer.data(), count, CZipStorage::Span::AcrossVolumes);
    // Decryption has to follow the order of the bytes in storage, which holds because this is the
    // one place that reads them.
    if (m_cryptograph)
        m_cryptograph->decode(m_buffer.data(), count);
    m_compressedCount -= count;
    m_stream.next_in = reinterpret_cast<Bytef *>(m_buffer.data());
    m_stream.avail_in = count;
}

quint32 CDeflateCompressor::decompress(void *buffer, quint32 size)
{
    if (m_finished)
        return 0;
    // The output never exceeds what the header still promises, so m_remainingUncompressed cannot
    // drop below zero. A request for 4096 with 1000 left gets 1000.
    const auto room = quint32(qMin<quint64>(size, m_remainingUncompressed));
    m_stream.next_out = static_cast<Bytef *>(buffer);
    m_stream.avail_out = room;
    quint32 delivered = 0;
    // With no room left, stored bytes that remain are still fed to the stream, so that its
    // end (or the lie of the header) shows.
    const bool drain = room == 0;
    while (m_stream.avail_out > 0 || (drain && (m_compressedCount > 0 || m_stream.avail_in > 0))) {
        // Refilled only when empty, because readInput overwrites the bytes next_in points to.
        if (m_stream.avail_in == 0)
            readInput();
        if (isStored()) {
            if (m_stream.avail_in == 0)
                break; // the stored bytes have ended before the expected length
            const quint32 count = qMin(m_stream.avail_out, m_stream.avail_in);
            if (count == 0)
                m_storage->raiseError(CZipException::BadZipFile); // more stored than the header says
            std::memcpy(m_stream.next_out, m_stream.next_in, count);
            // Must come before next_out moves on, as it reads the bytes just copied.
            addToOwnCrc(m_stream.next_out, count);
            m_remainingUncompressed -= count;
            m_stream.next_in += count;
            m_stream.avail_in -= count;
            m_stream.next_out += count;
            m_stream.avail_out -= count;
            delivered += count;
        } else {
            // inflate advances next_out, so the start of its output is remembered for the
            // checksum.
            Bytef *output = m_stream.next_out;
            const uLong before = m_stream.total_out;
            const int code = inflate(&m_stream, Z_SYNC_FLUSH);
            const auto produced = quint32(m_stream.total_out - before);
            addToOwnCrc(output, produced);
            m_remainingUncompressed -= produced;
            delivered += produced;
            // Checked before isLibraryCodeOk, which would treat the regular end as an error.
            if (code == Z_STREAM_END) {
                m_finished = true;
                return delivered;
            }
            if (!isLibraryCodeOk(code))
                raiseLibraryError(code, true);
        }
    }
    // Reached with nothing delivered when the promised size is used up but the stream has not
    // reported its end. One more inflate call must then give Z_STREAM_END, or the entry is refused
    // as damaged.
    if (delivered == 0 && m_options.m_verifyStreamEnd && size != 0 && !isStored()) {
        const int code = inflate(&m_stream, Z_SYNC_FLUSH);
        if (code != Z_STREAM_END)
            raiseLibraryError(CZipException::BadZipFile, false);
        m_finished = true;
    }
    return delivered;
}

void CDeflateCompressor::endDecompression(bool afterException)
{
    // After an exception the stream is left alone: the allocation record frees its blocks.
    if (!afterException || !m_options.m_trackAllocations)
        endStream();
    m_streamKind = StreamKind::None;
    // Frees what an aborted inflate still holds; after a regular inflateEnd the record has no
    // blocks of it left.
    freeRecordedBlocks();
    m_buffer.release();
}
