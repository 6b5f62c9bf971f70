#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace zip_test {

// One entry of an archive built byte by byte, with every field open to a lie.
struct ZipTestEntry
{
    QByteArray name;
    QByteArray data; // the bytes stored after the local header
    quint16 method = 0;
    quint16 flags = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;
    quint8 hostSystem = 0;
    quint8 version = 20;
    quint32 externalAttributes = 0;
    quint16 time = 0;
    quint16 date = 0x21;
    quint16 diskStart = 0;
    QByteArray centralExtra;
    QByteArray localExtra;
    QByteArray comment;
    std::optional<quint32> localCrc;
    std::optional<quint16> localMethod;
    std::optional<quint16> localFlags;
    std::optional<quint64> localCompressedSize;
    std::optional<quint64> localUncompressedSize;
    std::optional<quint64> offset; // the central record's offset, instead of the real one
    bool zip64 = false; // sizes and offset saturated, the values in ZIP64 blocks
    QByteArray trailer; // bytes after the data, such as a data descriptor
};

// A stored entry with its CRC-32 and sizes.
ZipTestEntry zipStoredEntry(const QByteArray &name, const QByteArray &content);
quint32 zipCrc(const QByteArray &bytes);
QByteArray zipExtraBlock(quint16 id, const QByteArray &data);
// A UTF-8 name or comment block (0x7075, 0x6375) over the raw bytes it stands for.
QByteArray zipUnicodeBlock(quint16 id, const QByteArray &raw, const QByteArray &utf8);
// Raw deflate (window bits -15) of the bytes.
QByteArray zipRawDeflate(const QByteArray &bytes, int level = 6);

struct ZipTestArchive
{
    QByteArray stub;
    QList<ZipTestEntry> entries;
    QList<int> centralOrder; // empty: the entries' order
    QByteArray comment;
    bool zip64EndRecords = false;
    std::optional<quint64> totalEntries;
    std::optional<quint64> directorySize;
    std::optional<quint64> directoryOffset;
    std::optional<quint64> zip64RecordPosition; // what the locator says
    QByteArray afterDirectory; // bytes between the directory and the end records

    QByteArray build() const;
};

} // namespace zip_test
