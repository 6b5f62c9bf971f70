/*
 * Locates an archive's end records, turns the central directory they describe into a sorted list
 * of headers, and then opens and closes entries from that list. The storage must be attached and
 * init() called before read(), which fills the shared end-record data first and uses it to place,
 * count and check the headers. A ZIP64 record, when present, overrides the classic values before
 * the checks run. Errors are raised through the storage, so a failed read can leave partly filled
 * data behind until release() or init().
 */
#include "CZipCentralDir.h"

#include "CZipAbstractFile.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipStorage.h"

#include <algorithm>

namespace {

constexpr char ZipEndRecordSignature[4] = {'P', 'K', 5, 6};
constexpr char ZipZip64LocatorSignature[4] = {'P', 'K', 6, 7};
constexpr char ZipZip64EndRecordSignature[4] = {'P', 'K', 6, 6};
constexpr char ZipCentralHeaderSignature[4] = {'P', 'K', 1, 2};

// Builds a little-endian number by starting at its last, most significant byte: 34 12 (hex) with
// width 2 gives 0x12, then 0x1234. Width may be at most 8, the size of the result.
quint64 zipDirLe(const quint8 *bytes, int width)
{
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

CZipCentralDir::CZipCentralDir() = default;

CZipCentralDir::~CZipCentralDir()
{
    release();
}

void CZipCentralDir::attach(CZipArchive *archive, CZipStorage *storage)
{
    m_archive = archive;
    m_storage = storage;
}

// Starts from an empty state but keeps the attached archive and storage, so one object can read
// again without another attach(). The default comparison ignores case, in step with
// m_caseSensitiveNames starting at 0.
void CZipCentralDir::init()
{
    release();
    m_openedEntry = nullptr;
    m_skippedChecks = DefaultSkippedChecks;
    m_data = std::make_unique<CZipCentralDirData>();
    m_data->m_nameComparison
        = [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive); };
    m_headers = std::make_unique<std::vector<std::unique_ptr<CZipFileHeader>>>();
    m_nameIndex = std::make_unique<std::vector<NameIndexItem>>();
}

void CZipCentralDir::release()
{
    // The record is never shared between directories here, so its count always drops to 0.
    if (m_data)
        --m_data->m_referenceCount;
    // The opened entry and the name index only borrow headers that m_headers owns, so they are
    // dropped along with the list and must not be used after this.
    m_openedEntry = nullptr;
    m_headers.reset();
    m_nameIndex.reset();
    m_data.reset();
}

void CZipCentralDir::raiseError(int cause) const
{
    m_storage->raiseError(cause);
}

QByteArray CZipCentralDir::comment() const
{
    return m_data ? m_data->m_comment.toByteArray() : QByteArray();
}

void CZipCentralDir::read(bool exhaustive)
{
    if (!m_storage)
        return;
    CZipCentralDirData &data = *m_data;
    const quint64 found = m_storage->findSignatureBackwards(ZipEndRecordSignature, EndRecordSearchDepth);
    if (found == CZipStorage::NotFound)
        raiseError(CZipException::CentralDirectoryNotFound);
    CZipAbstractFile *file = m_storage->file();
    if (m_storage->isBinarySplit()) {
        m_storage->seekInBinarySplit(found + 4, CZipStorage::BinarySeekOrigin::VolumeStart);
        // The signature was found at a position within a volume, while later steps need one
        // counted from the archive's start. The storage's own position supplies it, less the 4
        // signature bytes just skipped.
        data.m_endRecordPosition = m_storage->position() - 4;
    } else {
        data.m_endRecordPosition = found;
        file->safeSeek(found + 4, true);
    }

    // The fixed part of the record is 22 bytes, and the 4 signature bytes are already behind,
    // which leaves 18. The last two hold the comment's length.
    quint8 record[18];
    m_storage->readBytes(record, sizeof record, CZipStorage::Span::AtOnce);
    data.m_lastVolume = quint32(zipDirLe(record, 2));
    data.m_directoryVolume = quint32(zipDirLe(record + 2, 2));
    data.m_entriesOnThisVolume = zipDirLe(record + 4, 2);
    data.m_totalEntries = zipDirLe(record + 6, 2);
    data.m_directorySize = zipDirLe(record + 8, 4);
    data.m_directoryOffset = zipDirLe(record + 12, 4);
    const quint16 commentLength = quint16(zipDirLe(record + 16, 2));
    data.m_comment.allocate(commentLength);
    if (commentLength > 0)
        m_storage->readBytes(data.m_comment.data(), commentLength, CZipStorage::Span::AtOnce);

    // A ZIP64 locator sits right before the classic record whenever its signature is there,
    // also when no field of the classic record is saturated: writers that stream (a pipe)
    // add the ZIP64 records without knowing whether they need them. Its 76 bytes must
    // never count as data before the archive.
    bool zip64 = false;
    // The locator takes 20 bytes: this signature and the 16 that readZip64EndRecords() reads next.
    // With fewer bytes in front of the end record there is no room for one, and the subtraction
    // would wrap.
    if (data.m_endRecordPosition >= 20) {
        if (m_storage->isBinarySplit())
            m_storage->seekInBinarySplit(
                data.m_endRecordPosition - 20, CZipStorage::BinarySeekOrigin::ArchiveStart);
        else
            file->safeSeek(data.m_endRecordPosition - 20, true);
        char signature[4];
        m_storage->readBytes(signature, 4, CZipStorage::Span::AtOnce);
        if (std::equal(signature, signature + 4, ZipZip64LocatorSignature)) {
            readZip64EndRecords();
            zip64 = true;
        }
    }

    // A single-volume archive must hold all its entries and its directory on volume 0.
    // DefaultSkippedChecks turns this check off.
    if (!(m_skippedChecks & SkipVolumeEntriesCheck) && data.m_lastVolume == 0
        && (data.m_entriesOnThisVolume != data.m_totalEntries || data.m_directoryVolume != 0))
        raiseError(CZipException::BadZipFile);
    // With ZIP64 the segmentation was already set up from the locator's volume count, before the
    // ZIP64 record could be reached.
    if (!zip64)
        m_storage->setupSegmentation(data.m_lastVolume);
    // The directory lies before the end record: offset and size must fit in front of it.
    const bool directoryFits = data.m_directoryOffset <= data.m_endRecordPosition
        && data.m_directorySize <= data.m_endRecordPosition - data.m_directoryOffset;
    if (!m_storage->isSegmented() && !directoryFits)
        raiseError(CZipException::BadZipFile);
    // Offsets in the archive ignore anything put in front of it, so the gap between the
    // directory's stated end and the end record is the length of that prefix. An end record at
    // 1000 with offset 700 and size 200 gives 100 bytes. A value that is already set is kept.
    if (!zip64 && m_storage->bytesBeforeArchive() == 0 && data.m_lastVolume == 0 && directoryFits)
        m_storage->setBytesBeforeArchive(
            data.m_endRecordPosition - data.m_directoryOffset - data.m_directorySize);
    if ((data.m_directorySize == 0) != (data.m_totalEntries == 0))
        raiseError(CZipException::BadZipFile);
    // Set once the end records are accepted, before any header is read, so it does not show that
    // the headers loaded.
    data.m_read = 1;
    m_storage->switchVolume(data.m_directoryVolume);
    if (data.m_directorySize != 0)
        readHeaders(exhaustive);
}

// Follows the locator to the ZIP64 end record and replaces the classic record's values with its
// wider ones. The caller has just consumed the locator's signature, so reading starts at the
// volume number. The comment from the classic record stays.
void CZipCentralDir::readZip64EndRecords()
{
    CZipCentralDirData &data = *m_data;
    quint8 locator[16];
    m_storage->readBytes(locator, sizeof locator, CZipStorage::Span::AtOnce);
    data.m_zip64EndRecordVolume = qint32(zipDirLe(locator, 4));
    const quint64 recordPosition = zipDirLe(locator + 4, 8);
    // The locator stores the number of volumes, whereas m_lastVolume is a zero-based index: 3
    // volumes give 2.
    data.m_lastVolume = quint32(zipDirLe(locator + 12, 4)) - 1;
    m_storage->setupSegmentation(data.m_lastVolume);
    m_storage->switchVolume(quint32(data.m_zip64EndRecordVolume));

    CZipAbstractFile *file = m_storage->file();
    if (m_storage->isBinarySplit()) {
        m_storage->seekInBinarySplit(recordPosition, CZipStorage::BinarySeekOrigin::VolumeStart);
    } else {
        // A position outside the file points at no record at all.
        const quint64 length = file->length();
        // Testing for a position past the end first keeps the subtraction from wrapping; at least
        // the 4 signature bytes must then remain.
        if (recordPosition > length || length - recordPosition < 4)
            raiseError(CZipException::Zip64CentralDirectoryNotFound);
        file->safeSeek(recordPosition, true);
    }
    const quint32 volume = m_storage->currentVolume();
    quint8 record[56];
    m_storage->readBytes(record, 4, CZipStorage::Span::AtOnce);
    if (!std::equal(record, record + 4, reinterpret_cast<const quint8 *>(ZipZip64EndRecordSignature)))
        raiseError(CZipException::Zip64CentralDirectoryNotFound);
    m_storage->readBytes(record + 4, sizeof record - 4, CZipStorage::Span::AtOnce);
    const quint32 recordVolume = quint32(zipDirLe(record + 16, 4));
    // A binary split counts as one volume inside the records, so the number must be 0 there;
    // otherwise it must name the volume the record was read from.
    if (m_storage->isBinarySplit() ? recordVolume != 0 : recordVolume != volume)
        raiseError(CZipException::BadZipFile);
    data.m_directoryVolume = quint32(zipDirLe(record + 20, 4));
    data.m_entriesOnThisVolume = zipDirLe(record + 24, 8);
    data.m_totalEntries = zipDirLe(record + 32, 8);
    data.m_directorySize = zipDirLe(record + 40, 8);
    data.m_directoryOffset = zipDirLe(record + 48, 8);
    data.m_endRecordPosition
        = m_storage->isBinarySplit() ? m_storage->position() - sizeof record : recordPosition;
}

// Reads the counted records, optionally goes on past the count, then sorts the list and rejects
// duplicates. Entry indexes therefore follow the position of the local headers, not the order of
// the central records.
void CZipCentralDir::readHeaders(bool exhaustive)
{
    CZipCentralDirData &data = *m_data;
    if (m_storage->isBinarySplit())
        m_storage->seekInBinarySplit(data.m_directoryOffset, CZipStorage::BinarySeekOrigin::VolumeStart);
    else
        m_storage->seekTo(data.m_directoryOffset, CZipStorage::SeekFromBeginning);
    m_headers->clear();
    // The count comes from the archive: headers are made one at a time as their records
    // are read, so a count that the records do not back ends at the first failed read.
    for (quint64 i = 0; i < data.m_totalEntries; ++i) {
        m_headers->push_back(std::make_unique<CZipFileHeader>(this));
        if (!m_headers->back()->readCentralRecord(CZipFileHeader::Signature::ToRead))
            raiseError(CZipException::BadZipFile);
    }
    const bool zip64 = data.m_zip64EndRecordVolume != -1;
    // The classic count has only 16 bits, so a writer that lets it wrap stores 1 for 65537
    // entries. An exhaustive read then goes on for as long as central header signatures follow.
    // ZIP64 counts have 64 bits and need no such search.
    if (exhaustive && !zip64) {
        // On a segmented archive an equal offset proves nothing unless the volume is also the last
        // one.
        const bool notAtEnd = m_storage->position() != data.m_endRecordPosition
            || (m_storage->isSegmented() && !m_storage->isBinarySplit()
                && m_storage->currentVolume() != m_storage->lastVolume());
        if (notAtEnd) {
            char signature[4];
            m_storage->readBytes(signature, 4, CZipStorage::Span::AtOnce);
            while (std::equal(signature, signature + 4, ZipCentralHeaderSignature)) {
                m_headers->push_back(std::make_unique<CZipFileHeader>(this));
                // The loop consumed the signature to test it, so the header must not read it
                // again.
                if (!m_headers->back()->readCentralRecord(CZipFileHeader::Signature::AlreadyRead))
                    raiseError(CZipException::BadZipFile);
                m_storage->readBytes(signature, 4, CZipStorage::Span::AtOnce);
            }
        }
    }

    const auto before
        = [](const std::unique_ptr<CZipFileHeader> &a, const std::unique_ptr<CZipFileHeader> &b) {
              if (a->m_diskStart != b->m_diskStart)
                  return a->m_diskStart < b->m_diskStart;
              return a->m_localHeaderOffset < b->m_localHeaderOffset;
          };
    std::stable_sort(m_headers->begin(), m_headers->end(), before);
    // Two entries may not share a local header. Sorting has put equal positions side by side, so
    // comparing neighbours is enough: offsets 0, 500, 0 become 0, 0, 500 and clash.
    const auto clash
        = std::adjacent_find(m_headers->begin(), m_headers->end(), [](const auto &a, const auto &b) {
              return a->m_diskStart == b->m_diskStart && a->m_localHeaderOffset == b->m_localHeaderOffset;
          });
    if (clash != m_headers->end())
        raiseError(CZipException::BadZipFile);

    // Must come after the sort, because the index stores each header's place in the final list.
    if (data.m_nameIndexWanted)
        buildNameIndex(data.m_caseSensitiveNames);
}

// The largest 64-bit value is refused outright as an index; before init() or after release() the
// count is 0 and no index passes.
bool CZipCentralDir::hasIndex(quint64 index) const
{
    return index != ~quint64(0) && index < count();
}

// The index is not checked here, so callers must test it with hasIndex() first. When the local
// header is rejected, the previously opened entry stays as it was.
void CZipCentralDir::openEntry(quint64 index)
{
    CZipFileHeader *entry = header(index);
    if (!entry->readLocalRecord(this))
        raiseError(CZipException::BadZipFile);
    m_openedEntry = entry;
}

void CZipCentralDir::closeEntry(bool skipChecks)
{
    if (!m_openedEntry)
        return;
    // A failed descriptor check raises before the entry is cleared, so it stays open; calling
    // again with skipChecks set closes it. The default mask skips this check.
    if (!skipChecks && !(m_skippedChecks & SkipDataDescriptorCheck)
        && !m_openedEntry->verifyDataDescriptor(m_storage))
        raiseError(CZipException::BadZipFile);
    m_openedEntry = nullptr;
}

// Rebuilds the index from scratch and makes the chosen case rule the directory's current one. The
// sort is stable, so entries with equal names keep their archive order.
void CZipCentralDir::buildNameIndex(bool caseSensitive)
{
    m_nameIndex->clear();
    m_data->m_caseSensitiveNames = caseSensitive;
    const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    m_data->m_nameComparison
        = [sensitivity](const QString &a, const QString &b) { return QString::compare(a, b, sensitivity); };
    for (size_t i = 0; i < m_headers->size(); ++i)
        m_nameIndex->push_back({(*m_headers)[i].get(), quint64(i)});
    const auto comparison = m_data->m_nameComparison;
    std::stable_sort(
        m_nameIndex->begin(), m_nameIndex->end(), [&](const NameIndexItem &a, const NameIndexItem &b) {
            return comparison(a.header->fileName(CZipFileHeader::RawName::Keep),
                       b.header->fileName(CZipFileHeader::RawName::Keep))
                < 0;
        });
}
