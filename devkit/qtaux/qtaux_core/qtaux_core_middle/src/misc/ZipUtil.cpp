#include "misc/ZipUtil.h"

#include "CZipArchive.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipMemFile.h"

#include <QDebug>

#include <new>

namespace {

constexpr quint64 ZipUtilMaxArchiveSize = quint64(1) << 32;
constexpr quint32 ZipUtilExtractBufferSize = 65536;

// The text that refuses the archive before anything is decompressed, or an empty one.
QString zipUtilBoundsViolation(CZipArchive &archive, quint64 maxTotalUncompressedSize)
{
    quint64 total = 0;
    const CZipFileHeader *previous = nullptr;
    for (quint64 i = 0; i < archive.count(); ++i) {
        CZipFileHeader *header = archive.entryHeader(i);
        // The entries are ordered by position: a local header that starts inside the header
        // and data of the one before shares its bytes (a bomb made of overlapping entries).
        if (previous && previous->m_diskStart == header->m_diskStart) {
            const quint64 start = previous->m_localHeaderOffset;
            const quint64 span = CZipFileHeader::LocalRecordSize + previous->m_compressedSize;
            if (span < previous->m_compressedSize || header->m_localHeaderOffset - start < span)
                return QStringLiteral("entries overlap at offset %1").arg(header->m_localHeaderOffset);
        }
        previous = header;
        if (header->isDirectory())
            continue;
        if (header->m_uncompressedSize > maxTotalUncompressedSize - total)
            return QStringLiteral("the entries declare more than %1 bytes").arg(maxTotalUncompressedSize);
        total += header->m_uncompressedSize;
    }
    return QString();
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
        for (quint64 i = 0; i < zip.count(); ++i) {
            CZipFileHeader *header = zip.entryHeader(i);
            if (header->isDirectory())
                continue;
            const QString path = header->fileName(CZipFileHeader::RawName::Release);
            // The declared size (within the checked limit) is reserved at once, so the data
            // is copied in without reallocating.
            CZipMemFile output(CZipMemFile::DefaultGrowthStep, header->m_uncompressedSize);
            if (!zip.extractEntryToFile(i, output, CZipArchive::Rewind::Yes, ZipUtilExtractBufferSize)) {
                qCritical() << "Cannot extract zip archive entry:" << path;
                return false;
            }
            QByteArray bytes(qsizetype(output.length()), Qt::Uninitialized);
            if (!bytes.isEmpty())
                output.read(bytes.data(), quint32(bytes.size()));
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
