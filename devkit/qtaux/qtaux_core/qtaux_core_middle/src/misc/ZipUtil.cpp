#include "misc/ZipUtil.h"

#include "CZipArchive.h"
#include "CZipByteArrayFile.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipMemFile.h"

#include <QDebug>
#include <QtNumeric>

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr quint64 ZipUtilMaxArchiveSize = quint64(1) << 32;
constexpr quint32 ZipUtilExtractBufferSize = 65536;
// Deflate turns one byte into at most about 1032: an entry is given at most that many times
// its compressed bytes in advance, whatever size it declares. Data that really is larger
// (bzip2 goes further) still arrives, the array then grows as it comes.
constexpr quint64 ZipUtilReservationRatio = 1032;

// Where the local header and data of one entry lie.
struct ZipUtilDataSpan
{
    quint32 volume = 0;
    quint64 start = 0;
    quint64 end = 0;
};

// The text that refuses the archive before anything is decompressed, or an empty one.
QString zipUtilBoundsViolation(CZipArchive &archive, quint64 maxTotalUncompressedSize)
{
    // Volume numbers mean nothing in an archive of one volume: every entry lies on it,
    // whatever number its record declares.
    const bool segmented = archive.storage().isSegmented();
    quint64 total = 0;
    std::vector<ZipUtilDataSpan> spans;
    spans.reserve(size_t(archive.count()));
    for (quint64 i = 0; i < archive.count(); ++i) {
        CZipFileHeader *header = archive.entryHeader(i);
        // The local header's own name and extra lengths (not the central record's) give
        // where its data starts.
        if (!header->readLocalRecord(&archive.centralDir()))
            archive.raiseError(CZipException::BadZipFile);
        ZipUtilDataSpan span;
        span.volume = segmented ? header->m_diskStart : 0;
        span.start = header->m_localHeaderOffset;
        if (qAddOverflow(span.start, quint64(header->m_localHeaderSize), &span.end)
            || qAddOverflow(span.end, header->m_compressedSize, &span.end))
            return QStringLiteral("the entry at offset %1 ends beyond any archive").arg(span.start);
        spans.push_back(span);
        if (header->isDirectory())
            continue;
        if (header->m_uncompressedSize > maxTotalUncompressedSize - total)
            return QStringLiteral("the entries declare more than %1 bytes").arg(maxTotalUncompressedSize);
        total += header->m_uncompressedSize;
    }

    // An entry whose local header starts inside the header and data of another shares its
    // bytes (a bomb made of overlapping entries).
    std::stable_sort(spans.begin(), spans.end(), [](const ZipUtilDataSpan &a, const ZipUtilDataSpan &b) {
        return a.volume != b.volume ? a.volume < b.volume : a.start < b.start;
    });
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].volume == spans[i - 1].volume && spans[i].start < spans[i - 1].end)
            return QStringLiteral("entries overlap at offset %1").arg(spans[i].start);
    }
    // In an archive of one volume the data lies before the central directory; ends grow
    // with starts once nothing overlaps.
    const quint64 directoryOffset = archive.centralDir().data()->m_directoryOffset;
    if (!segmented && !spans.empty() && spans.back().end > directoryOffset)
        return QStringLiteral("entries overlap the central directory at offset %1").arg(directoryOffset);
    return QString();
}

// The room given to an entry's bytes before the first byte is read: never more than its
// compressed bytes can produce nor than the limit leaves, whatever size it declares.
qsizetype zipUtilReservation(const CZipFileHeader &header, quint64 archiveSize, quint64 remaining)
{
    const quint64 compressed = qMin(header.m_compressedSize, archiveSize);
    return qsizetype(qMin(qMin(header.m_uncompressedSize, compressed * ZipUtilReservationRatio), remaining));
}

} // namespace

bool ZipUtil::extractToMemory(const QByteArray &archive, QMap<QString, QByteArray> *files)
{
    return extractToMemory(archive, files, DefaultMaxTotalUncompressedSize);
}

bool ZipUtil::extractToMemory(
    const QByteArray &archive, QMap<QString, QByteArray> *files, quint64 maxTotalUncompressedSize)
{
    // An entry (and the whole of them) stays below 4 GiB, so that every count fits 32 bits.
    maxTotalUncompressedSize = qMin(maxTotalUncompressedSize, ZipUtilMaxArchiveSize - 1);
    if (quint64(archive.size()) >= ZipUtilMaxArchiveSize) {
        qCritical() << "Cannot open zip archive:"
                    << QStringLiteral("archives of 4 GiB or more are not supported");
        return false;
    }
    try {
        CZipMemFile input;
        input.attachReadOnly(reinterpret_cast<const quint8 *>(archive.constData()), quint64(archive.size()));
        CZipArchive zip;
        if (!zip.open(input, CZipArchive::OpenExisting, CZipArchive::AutoClose::No)) {
            qDebug() << "Failed to open ZIP from memory";
            return false;
        }
        const QString violation = zipUtilBoundsViolation(zip, maxTotalUncompressedSize);
        if (!violation.isEmpty()) {
            qCritical() << "Cannot open zip archive:" << violation;
            return false;
        }

        QMap<QString, QByteArray> extracted;
        quint64 extractedTotal = 0;
        for (quint64 i = 0; i < zip.count(); ++i) {
            CZipFileHeader *header = zip.entryHeader(i);
            if (header->isDirectory())
                continue;
            const QString path = header->fileName(CZipFileHeader::RawName::Release);
            // The entry is decompressed straight into its array: no second copy of its bytes.
            QByteArray bytes(qsizetype(0), Qt::Uninitialized);
            const quint64 remaining
                = extractedTotal < maxTotalUncompressedSize ? maxTotalUncompressedSize - extractedTotal : 0;
            bytes.reserve(zipUtilReservation(*header, quint64(archive.size()), remaining));
            CZipByteArrayFile output(bytes);
            if (!zip.extractEntryToFile(i, output, CZipArchive::Rewind::Yes, ZipUtilExtractBufferSize)) {
                qCritical() << "Cannot extract zip archive entry:" << path;
                return false;
            }
            extractedTotal += quint64(bytes.size());
            qsizetype end = path.indexOf(QChar(u'\0'));
            QString key = end < 0 ? path : path.left(end);
            key.replace(u'\\', u'/');
            extracted.insert(key, bytes);
        }
        *files = extracted;
        return true;
    } catch (const CZipException &exception) {
        qCritical() << "Cannot open zip archive:" << exception.describe();
    } catch (const std::bad_alloc &) {
        qCritical() << "Cannot open zip archive:" << QStringLiteral("not enough memory");
    }
    return false;
}
