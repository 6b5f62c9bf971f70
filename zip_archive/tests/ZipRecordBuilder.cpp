/*
 * Assembles ZIP archives in memory from plain structs, so that tests can hand a reader records
 * that contradict each other. The build method writes the local headers with their data, then the
 * central directory, then the end records, and puts the stub in front last. An optional field
 * replaces the computed or shared value just where it is set. The free functions prepare what goes
 * into an entry, such as its checksum, extra blocks or deflated data.
 */
#include "ZipRecordBuilder.h"

#include "ZipTestTools.h"

#include <zlib.h>

namespace zip_test {

// The running CRC starts at 0, so empty input gives 0.
quint32 zipCrc(const QByteArray &bytes)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// Method and flags keep their zero defaults, so the content goes in as it is and both sizes equal
// its length.
ZipTestEntry zipStoredEntry(const QByteArray &name, const QByteArray &content)
{
    ZipTestEntry entry;
    entry.name = name;
    entry.data = content;
    entry.crc = zipCrc(content);
    entry.compressedSize = quint64(content.size());
    entry.uncompressedSize = quint64(content.size());
    return entry;
}

QByteArray zipExtraBlock(quint16 id, const QByteArray &data)
{
    QByteArray block;
    appendLe16(block, id);
    // The length counts the data alone, without the four bytes of id and length: 16 bytes of data
    // make a block of 20.
    appendLe16(block, quint32(data.size()));
    return block + data;
}

QByteArray zipUnicodeBlock(quint16 id, const QByteArray &raw, const QByteArray &utf8)
{
    QByteArray data;
    data.append(char(1));
    // The CRC covers the raw bytes, not the UTF-8 text, so a reader can tell when the block no
    // longer matches a changed name. For a five-byte UTF-8 name the data is 1 + 4 + 5 = 10 bytes.
    appendLe32(data, zipCrc(raw));
    return zipExtraBlock(id, data + utf8);
}

QByteArray zipRawDeflate(const QByteArray &bytes, int level)
{
    z_stream stream = {};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound leaves room for the whole output, so the single deflate call with Z_FINISH can
    // reach the end of the stream. The array is cut to total_out afterwards.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 16, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray ZipTestArchive::build() const
{
    QByteArray archive;
    QList<quint64> offsets;
    for (const ZipTestEntry &entry : entries) {
        // Taken before the header is appended and without the stub, so the first entry is at 0
        // even when a stub precedes it.
        offsets.append(quint64(archive.size()));
        QByteArray localExtra = entry.localExtra;
        if (entry.zip64) {
            QByteArray values;
            // The ZIP64 block holds the uncompressed size first, while the header fields below
            // have the compressed size first.
            appendLe64(values, entry.localUncompressedSize.value_or(entry.uncompressedSize));
            appendLe64(values, entry.localCompressedSize.value_or(entry.compressedSize));
            localExtra.prepend(zipExtraBlock(0x0001, values));
        }
        appendLe32(archive, 0x04034B50);
        appendLe16(archive, entry.version);
        appendLe16(archive, entry.localFlags.value_or(entry.flags));
        appendLe16(archive, entry.localMethod.value_or(entry.method));
        appendLe16(archive, entry.time);
        appendLe16(archive, entry.date);
        appendLe32(archive, entry.localCrc.value_or(entry.crc));
        appendLe32(archive,
            entry.zip64 ? 0xFFFFFFFF : quint32(entry.localCompressedSize.value_or(entry.compressedSize)));
        appendLe32(archive,
            entry.zip64 ? 0xFFFFFFFF : quint32(entry.localUncompressedSize.value_or(entry.uncompressedSize)));
        appendLe16(archive, quint32(entry.name.size()));
        appendLe16(archive, quint32(localExtra.size()));
        // The trailer counts in no size field, but it moves the offsets of the entries after it.
        archive += entry.name + localExtra + entry.data + entry.trailer;
    }

    const quint64 directoryStart = quint64(archive.size());
    // A given order may leave out or repeat entries, but each index must exist in entries. With
    // {1, 0, 0} the directory gets three records, two of them for entry 0, and the default count
    // is 3.
    const QList<int> order = [&] {
        if (!centralOrder.isEmpty())
            return centralOrder;
        QList<int> natural;
        for (int i = 0; i < entries.size(); ++i)
            natural.append(i);
        return natural;
    }();
    for (const int index : order) {
        const ZipTestEntry &entry = entries[index];
        // An override reaches both the ZIP64 block and the 32-bit field, while the local header
        // stays where it is.
        const quint64 offset = entry.offset.value_or(offsets[index]);
        QByteArray centralExtra = entry.centralExtra;
        if (entry.zip64) {
            QByteArray values;
            appendLe64(values, entry.uncompressedSize);
            appendLe64(values, entry.compressedSize);
            appendLe64(values, offset);
            centralExtra.prepend(zipExtraBlock(0x0001, values));
        }
        appendLe32(archive, 0x02014B50);
        // The shift binds tighter than the or: host 3 and version 20 give 0x0314, written as the
        // bytes 14 03.
        appendLe16(archive, quint32(entry.hostSystem) << 8 | entry.version);
        appendLe16(archive, entry.version);
        appendLe16(archive, entry.flags);
        appendLe16(archive, entry.method);
        appendLe16(archive, entry.time);
        appendLe16(archive, entry.date);
        appendLe32(archive, entry.crc);
        appendLe32(archive, entry.zip64 ? 0xFFFFFFFF : quint32(entry.compressedSize));
        appendLe32(archive, entry.zip64 ? 0xFFFFFFFF : quint32(entry.uncompressedSize));
        appendLe16(archive, quint32(entry.name.size()));
        appendLe16(archive, quint32(centralExtra.size()));
        appendLe16(archive, quint32(entry.comment.size()));
        appendLe16(archive, entry.diskStart);
        appendLe16(archive, 0);
        appendLe32(archive, entry.externalAttributes);
        appendLe32(archive, entry.zip64 ? 0xFFFFFFFF : quint32(offset));
        archive += entry.name + centralExtra + entry.comment;
    }
    // Measured before afterDirectory is added, so those bytes stay outside the stated size.
    const quint64 size = directorySize.value_or(quint64(archive.size()) - directoryStart);
    const quint64 start = directoryOffset.value_or(directoryStart);
    const quint64 count = totalEntries.value_or(quint64(order.size()));
    archive += afterDirectory;

    if (zip64EndRecords) {
        // Unlike the entry and directory offsets, this position includes the stub, so it counts
        // from the start of the finished file.
        const quint64 recordPosition = quint64(stub.size() + archive.size());
        appendLe32(archive, 0x06064B50);
        // The record is 56 bytes long, and this field leaves out the signature's 4 bytes and its
        // own 8: 56 - 12 = 44.
        appendLe64(archive, 44);
        appendLe16(archive, 45);
        appendLe16(archive, 45);
        appendLe32(archive, 0);
        appendLe32(archive, 0);
        appendLe64(archive, count);
        appendLe64(archive, count);
        appendLe64(archive, size);
        appendLe64(archive, start);
        appendLe32(archive, 0x07064B50);
        appendLe32(archive, 0);
        appendLe64(archive, zip64RecordPosition.value_or(recordPosition));
        appendLe32(archive, 1);
    }
    appendLe32(archive, 0x06054B50);
    appendLe16(archive, 0);
    appendLe16(archive, 0);
    // Without ZIP64 records a count beyond 16 bits is capped rather than cut: 70000 becomes 65535,
    // where a plain cut would leave 4464.
    const quint32 shortCount = zip64EndRecords ? 0xFFFF : quint32(qMin<quint64>(count, 0xFFFF));
    appendLe16(archive, shortCount);
    appendLe16(archive, shortCount);
    appendLe32(archive, zip64EndRecords ? 0xFFFFFFFF : quint32(size));
    appendLe32(archive, zip64EndRecords ? 0xFFFFFFFF : quint32(start));
    appendLe16(archive, quint32(comment.size()));
    archive += comment;
    return stub + archive;
}

} // namespace zip_test
