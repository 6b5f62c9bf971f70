/*
 * Reads the central and local records of an archive entry, checks them against each other and
 * derives the entry's name, comment, attributes and time. readCentralRecord comes first: it fills
 * the fields that readLocalRecord uses to find the local record and compare it, and that
 * verifyDataDescriptor compares after the data. Extra field blocks override the fixed fields where
 * they apply, and are then dropped from the lists. Names stay as raw bytes until fileName()
 * decodes and caches them.
 */
#include "CZipFileHeader.h"

#include "CZipCentralDir.h"
#include "CZipStorage.h"
#include "impl/ZipAttributes.h"
#include "impl/ZipCodePages.h"

#include <zlib.h>

#include <ctime>

namespace {

// Built byte by byte, so neither the alignment of the record nor the machine's byte order matters:
// 0x14 0x00 gives 20.
quint16 zipHeaderLe16(const quint8 *bytes)
{
    return quint16(bytes[0] | bytes[1] << 8);
}

quint32 zipHeaderLe32(const quint8 *bytes)
{
    return quint32(zipHeaderLe16(bytes)) | quint32(zipHeaderLe16(bytes + 2)) << 16;
}

quint64 zipHeaderLe64(const quint8 *bytes)
{
    return quint64(zipHeaderLe32(bytes)) | quint64(zipHeaderLe32(bytes + 4)) << 32;
}

quint32 zipHeaderCrc(const char *data, quint32 size)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef *>(data), uInt(size)));
}

} // namespace

CZipFileHeader::CZipFileHeader(CZipCentralDir *centralDir)
    : m_centralDir(centralDir)
{ }

CZipFileHeader::~CZipFileHeader() = default;

CZipStorage *CZipFileHeader::storage() const
{
    return m_centralDir->storage();
}

// Finds a Unicode path or comment block that still belongs to the raw text. The block holds a
// version byte, the CRC-32 of the raw bytes and, from offset 5, the UTF-8 text. The list keeps
// ownership of the result, so it must be used before the block is removed.
const CZipExtraItem *CZipFileHeader::unicodeBlock(
    const CZipExtraList &list, quint16 headerId, const CZipAutoBuffer &raw)
{
    const CZipExtraItem *item = list.find(headerId);
    if (!item || item->size() < 5)
        return nullptr;
    if (quint8(item->data().data()[0]) != 1)
        return nullptr;
    // A different CRC means that the raw text was changed after the block was made, so the block
    // is out of date.
    if (item->readLe32(1) != zipHeaderCrc(raw.data(), raw.size()))
        return nullptr;
    if (item->size() == 5)
        return nullptr; // no name bytes
    return item;
}

bool CZipFileHeader::readCentralRecord(Signature signature)
{
    CZipStorage *store = storage();
    quint8 record[CentralRecordSize];
    if (signature == Signature::ToRead) {
        store->readBytes(record, CentralRecordSize, CZipStorage::Span::AtOnce);
        if (zipHeaderLe32(record) != CentralSignature)
            return false;
    } else {
        // The caller has already consumed the 4 signature bytes. Reading behind their place keeps
        // the offsets below the same in both cases; record[0] to record[3] stay unset and must not
        // be used.
        store->readBytes(record + 4, CentralRecordSize - 4, CZipStorage::Span::AtOnce);
    }

    m_versionMadeBy = record[4];
    m_hostSystem = qint8(record[5]);
    m_versionNeeded = zipHeaderLe16(record + 6);
    m_flags = zipHeaderLe16(record + 8);
    m_method = zipHeaderLe16(record + 10);
    m_time = zipHeaderLe16(record + 12);
    m_date = zipHeaderLe16(record + 14);
    m_crc32 = zipHeaderLe32(record + 16);
    m_compressedSize = zipHeaderLe32(record + 20);
    m_uncompressedSize = zipHeaderLe32(record + 24);
    const quint16 nameLength = zipHeaderLe16(record + 28);
    const quint16 extraLength = zipHeaderLe16(record + 30);
    const quint16 commentLength = zipHeaderLe16(record + 32);
    m_diskStart = zipHeaderLe16(record + 34);
    m_internalAttributes = zipHeaderLe16(record + 36);
    m_externalAttributes = zipHeaderLe32(record + 38);
    m_localHeaderOffset = zipHeaderLe32(record + 42);
    // Bit 0 marks an encrypted entry. Traditional is only the first assumption; an AES block
    // further down can replace it.
    m_encryptionMethod = (m_flags & 0x01) ? TraditionalEncryption : NotEncrypted;
    m_isAe2 = false;
    m_stringFlags = 0;
    m_name.reset();
    m_comment.reset();

    // Noted before the variable-length parts are read, so that the last line can tell whether they
    // ran into another volume.
    const quint32 volume = store->currentVolume();
    m_rawName.allocate(nameLength);
    if (nameLength > 0)
        store->readBytes(m_rawName.data(), nameLength, CZipStorage::Span::AtOnce);
    // Needed because read() leaves the list untouched for length 0, and blocks of an earlier
    // record would remain.
    m_centralExtra.clear();
    if (!m_centralExtra.read(store, extraLength))
        return false;

    if (m_flags & 0x0800)
        m_stringFlags |= StringsUtf8;

    if (const CZipExtraItem *path = unicodeBlock(m_centralExtra, CZipExtraList::UnicodePath, m_rawName)) {
        m_rawName = CZipAutoBuffer(path->data().data() + 5, path->size() - 5);
        if (!isUtf8()) {
            // Decoded at once, by the same rule as every name, and the bytes released.
            m_name = std::make_unique<QString>();
            // The flag is set only for this call, to make nameCodePage() answer UTF-8. It must be
            // cleared again because the raw comment depends on the same flag and is still in the
            // host's encoding.
            m_stringFlags |= StringsUtf8;
            decodeName(*m_name);
            m_stringFlags &= ~StringsUtf8;
            m_rawName.release();
        }
    }

    // The Zip64 block holds only the values whose fixed field is filled with ones, in the order of
    // the tests below. If just the header offset is 0xFFFFFFFF, its 8 bytes stand at offset 0; if
    // the uncompressed size is too, they stand at offset 8.
    if (const CZipExtraItem *zip64 = m_centralExtra.find(CZipExtraList::Zip64)) {
        quint32 offset = 0;
        const auto takeValue = [&](quint32 width, quint64 *value) {
            if (zip64->size() < offset + width)
                return false;
            *value = width == 8 ? zip64->readLe64(offset) : zip64->readLe32(offset);
            offset += width;
            return true;
        };
        if (m_uncompressedSize == 0xFFFFFFFF && !takeValue(8, &m_uncompressedSize))
            return false;
        if (m_compressedSize == 0xFFFFFFFF && !takeValue(8, &m_compressedSize))
            return false;
        if (m_localHeaderOffset == 0xFFFFFFFF && !takeValue(8, &m_localHeaderOffset))
            return false;
        if (m_diskStart == 0xFFFF) {
            quint64 disk = 0;
            if (!takeValue(4, &disk))
                return false;
            m_diskStart = quint32(disk);
        }
    }

    // For AES the fixed method field is only a marker. The block holds the version at 0, a fixed
    // ID at 2, the key strength at 4 and the real compression method at 5, which makes 7 bytes.
    if (m_method == MethodAes && (m_flags & 0x01)) {
        const CZipExtraItem *aes = m_centralExtra.find(CZipExtraList::AesEncryption);
        if (aes && aes->size() >= 7) {
            const quint16 vendorVersion = aes->readLe16(0);
            if ((vendorVersion == 1 || vendorVersion == 2) && aes->readLe16(2) == 0x4541) {
                const quint8 strength = quint8(aes->data().data()[4]);
                // Strengths 1 to 3 have the same numbers as MethodAes128 to MethodAes256 in
                // CZipCryptograph.
                m_encryptionMethod = strength;
                if (strength >= 1 && strength <= 3) {
                    m_method = aes->readLe16(5);
                    m_isAe2 = vendorVersion == 2;
                }
            }
        }
    }

    // The comment is stored behind the extra field, so it can be read only now.
    m_rawComment.allocate(commentLength);
    if (commentLength > 0)
        store->readBytes(m_rawComment.data(), commentLength, CZipStorage::Span::AtOnce);
    if (const CZipExtraItem *text
        = unicodeBlock(m_centralExtra, CZipExtraList::UnicodeComment, m_rawComment)) {
        m_rawComment = CZipAutoBuffer(text->data().data() + 5, text->size() - 5);
        // With the UTF-8 flag set, the new raw bytes can wait for comment(). Otherwise they must
        // be decoded here, because comment() would use the host's code page.
        if (!isUtf8()) {
            m_comment = std::make_unique<QString>();
            m_rawComment.toWideString(*m_comment, zip_archive_impl::ZipCodePages::Utf8);
            m_rawComment.release();
        }
    }

    // This destroys the blocks that the pointers above refer to, so it must follow their last use.
    m_centralExtra.removeInterpreted();
    return store->currentVolume() == volume || store->isBinarySplit();
}

// Goes to the entry's local record and compares it with the central one, leaving the storage at
// the start of the entry's data on success. The skip bits of the central directory turn off single
// comparisons, but not the signature and extra field checks.
bool CZipFileHeader::readLocalRecord(CZipCentralDir *centralDir)
{
    CZipStorage *store = centralDir->storage();
    store->switchVolume(m_diskStart);
    if (store->isBinarySplit())
        store->seekInBinarySplit(m_localHeaderOffset, CZipStorage::BinarySeekOrigin::ArchiveStart);
    else
        store->seekTo(m_localHeaderOffset, CZipStorage::SeekFromBeginning);
    quint8 record[LocalRecordSize];
    store->readBytes(record, LocalRecordSize, CZipStorage::Span::AtOnce);
    if (zipHeaderLe32(record) != LocalSignature)
        return false;
    const quint16 localFlags = zipHeaderLe16(record + 6);
    quint16 localMethod = zipHeaderLe16(record + 8);
    const quint32 localCrc = zipHeaderLe32(record + 14);
    const quint32 checks = centralDir->m_skippedChecks;
    // Only the low four bits must agree: encryption, the two compression option bits and the data
    // descriptor bit.
    if (!(checks & CZipCentralDir::SkipFlagsCheck) && (localFlags & 0xF) != (m_flags & 0xF))
        return false;

    const quint32 volume = store->currentVolume();
    m_localNameLength = zipHeaderLe16(record + 26);
    const quint16 extraLength = zipHeaderLe16(record + 28);
    // The local name is skipped, not compared; the central record supplies the name.
    if (m_localNameLength > 0)
        store->seekTo(m_localNameLength, CZipStorage::SeekCurrent);
    // The distance from the local signature to the data: 30 fixed bytes, a name of 8 and an extra
    // field of 20 give 58.
    m_localHeaderSize = LocalRecordSize + m_localNameLength + extraLength;
    m_localExtra.clear();
    if (!m_localExtra.read(store, extraLength))
        return false;

    if (const CZipExtraItem *zip64 = m_localExtra.find(CZipExtraList::Zip64)) {
        // Unlike in the central record, both sizes must be present here, 8 bytes for each,
        // whatever the fixed fields hold.
        if (zip64->size() < 16)
            return false;
        m_localUncompressedSize = zip64->readLe64(0);
        m_localCompressedSize = zip64->readLe64(8);
    } else {
        m_localCompressedSize = zipHeaderLe32(record + 18);
        m_localUncompressedSize = zipHeaderLe32(record + 22);
    }
    m_localExtra.removeAll(CZipExtraList::UnicodePath);
    m_localExtra.removeAll(CZipExtraList::UnicodeComment);

    if (localMethod == MethodAes && isEncrypted()) {
        int index = -1;
        if (const CZipExtraItem *aes = m_localExtra.find(CZipExtraList::AesEncryption, &index)) {
            if (aes->size() < 7)
                return false;
            const quint16 vendorVersion = aes->readLe16(0);
            // Version, ID and strength must repeat what the central record said.
            if ((vendorVersion != 1 && vendorVersion != 2) || (vendorVersion == 2) != m_isAe2
                || aes->readLe16(2) != 0x4541 || quint8(aes->data().data()[4]) != m_encryptionMethod)
                return false;
            // The central record's m_method was replaced by the real method too, so the comparison
            // below is between like values.
            localMethod = aes->readLe16(5);
            m_localExtra.removeAll(CZipExtraList::AesEncryption);
        }
    }
    if (!(checks & CZipCentralDir::SkipMethodCheck) && localMethod != m_method)
        return false;
    // With bit 3 set, the CRC and sizes follow the data in a descriptor, so the local fields need
    // not hold them yet and are not compared.
    if (!(localFlags & 0x08)) {
        if (!(checks & CZipCentralDir::SkipLocalCrcCheck) && localCrc != m_crc32)
            return false;
        // A compressed size of 0 passes as not filled in, while the uncompressed size must match
        // exactly.
        if (!(checks & CZipCentralDir::SkipSizesCheck)
            && ((m_localCompressedSize != 0 && m_localCompressedSize != m_compressedSize)
                || m_localUncompressedSize != m_uncompressedSize))
            return false;
    }
    return store->currentVolume() == volume || store->isBinarySplit();
}

// The storage must stand right behind the entry's compressed data, because the descriptor is read
// from the current position.
bool CZipFileHeader::verifyDataDescriptor(CZipStorage *storage)
{
    if (!(m_flags & 0x08))
        return true;
    const bool wide = m_compressedSize >= 0xFFFFFFFF || m_uncompressedSize >= 0xFFFFFFFF;
    // The CRC takes 4 bytes and the two sizes 8 or 4 each: 4 + 8 + 8 = 20, or 4 + 4 + 4 = 12.
    const quint32 size = wide ? 20 : 12;
    quint8 buffer[24];
    storage->readBytes(buffer, size, CZipStorage::Span::AcrossVolumes);
    const quint8 *fields = buffer;
    // The signature is optional. The first read fits a descriptor without it; when it is found, 4
    // more bytes complete the fields, at most 24 in the buffer.
    if (zipHeaderLe32(buffer) == DataDescriptorSignature) {
        storage->readBytes(buffer + size, 4, CZipStorage::Span::AcrossVolumes);
        fields = buffer + 4;
    }
    const quint32 crc = zipHeaderLe32(fields);
    const quint64 compressed = wide ? zipHeaderLe64(fields + 4) : zipHeaderLe32(fields + 4);
    const quint64 uncompressed = wide ? zipHeaderLe64(fields + 12) : zipHeaderLe32(fields + 8);
    return crc == m_crc32 && compressed == m_compressedSize && uncompressed == m_uncompressedSize;
}

// The UTF-8 flag wins over the host system. comment() uses the same choice for its bytes.
quint32 CZipFileHeader::nameCodePage() const
{
    using zip_archive_impl::ZipCodePages;
    if (isUtf8())
        return ZipCodePages::Utf8;
    switch (m_hostSystem) {
    case 0:
    case 11:
        return ZipCodePages::Oem;
    case 3:
    case 7:
    case 20:
        return ZipCodePages::Utf8;
    default:
        return ZipCodePages::Ansi;
    }
}

void CZipFileHeader::decodeName(QString &name) const
{
    if (m_rawName.isEmpty())
        return;
    // A negative result means that the bytes could not be converted, which leaves an empty name.
    // Otherwise "docs/a.txt" becomes "docs\a.txt".
    if (m_rawName.toWideString(name, nameCodePage()) < 0)
        name.clear();
    // This platform counts as DOS: separators become backslashes.
    name.replace(u'/', u'\\');
}

const QString &CZipFileHeader::fileName(RawName rawName)
{
    if (!m_name) {
        m_name = std::make_unique<QString>();
        decodeName(*m_name);
    }
    // Releasing must come after decoding; later calls are served from m_name. The returned
    // reference lasts until readCentralRecord resets the name.
    if (rawName == RawName::Release)
        m_rawName.release();
    return *m_name;
}

QString CZipFileHeader::comment() const
{
    // Set only when a Unicode block was decoded while reading. Otherwise the raw bytes are
    // converted anew at each call.
    if (m_comment)
        return *m_comment;
    QString text;
    if (m_rawComment.toWideString(text, nameCodePage()) < 0)
        text.clear();
    return text;
}

bool CZipFileHeader::nameEndsWithSeparator()
{
    // The raw name bytes are released here, so hostAttributes() and isDirectory() can have that
    // effect too.
    const QString &name = fileName(RawName::Release);
    return name.endsWith(u'\\') || name.endsWith(u'/');
}

quint32 CZipFileHeader::hostAttributes()
{
    using zip_archive_impl::ZipAttributes;
    // Attributes of an unknown system cannot be converted, so the name alone decides between
    // folder and file.
    if (!ZipAttributes::isSupportedSystem(m_hostSystem))
        return nameEndsWithSeparator() ? ZipAttributes::DosDirectory : ZipAttributes::DosArchive;
    // Unix keeps its mode in the upper half: 0x41ED0000 gives 0x41ED, octal 040755, a folder.
    const quint32 value = m_hostSystem == ZipAttributes::SystemUnix ? m_externalAttributes >> 16
                                                                    : m_externalAttributes & 0xFFFF;
    if (value == 0 && nameEndsWithSeparator())
        return ZipAttributes::DosDirectory;
    return ZipAttributes::convert(value, m_hostSystem, ZipAttributes::CurrentSystem);
}

bool CZipFileHeader::isDirectory()
{
    return hostAttributes() & zip_archive_impl::ZipAttributes::DosDirectory;
}

// Unpacks the DOS date and time as local time. Time 0x6A2F is 13:17:30, the seconds being stored
// in steps of two, and date 0x5265 is 5 March 2021.
qint64 CZipFileHeader::modifiedTime() const
{
    std::tm calendar = {};
    calendar.tm_sec = (m_time & 0x1F) * 2;
    calendar.tm_min = (m_time >> 5) & 0x3F;
    calendar.tm_hour = m_time >> 11;
    calendar.tm_mday = m_date & 0x1F;
    calendar.tm_mon = ((m_date >> 5) & 0xF) - 1;
    calendar.tm_year = 80 + (m_date >> 9);
    // A negative value lets mktime find out whether daylight saving time applied.
    calendar.tm_isdst = -1;
    // mktime carries out-of-range fields over: a date of 0 has day 0 and month -1 and becomes 30
    // November 1979. A time it cannot represent gives -1.
    return qint64(std::mktime(&calendar));
}
