/*
 * Opens an archive and extracts its entries one at a time. Opening attaches the file to the
 * storage and reads the central directory; openEntry then prepares the cryptograph and the
 * decompressor, data is pulled in pieces, and closeEntry checks the result. The entry state ties
 * these steps together: 0 means no entry is open, -1 means one is being read, and a second cannot
 * be opened until closeEntry resets it.
 */
#include "CZipArchive.h"

#include "CZipAbstractFile.h"
#include "CZipCryptograph.h"
#include "CZipException.h"
#include "CZipFile.h"
#include "CZipFileHeader.h"
#include "impl/ZipAttributes.h"
#include "impl/ZipPlatform.h"

#include <QCollator>

CZipArchive::CZipArchive()
{
    setNameComparison(NameComparison::CaseInsensitive, Collation::Collate);
    m_centralDir.attach(this, &m_storage);
}

CZipArchive::~CZipArchive()
{
    // The compressor was given pointers to the storage and the cryptograph, so it goes first,
    // while both still exist.
    m_compressor.reset();
    m_cryptograph.reset();
}

void CZipArchive::setNameComparison(NameComparison comparison, Collation collation)
{
    m_caseSensitive = comparison == NameComparison::CaseSensitive;
    const Qt::CaseSensitivity sensitivity = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (collation == Collation::Collate) {
        // Shared ownership keeps the collator alive for as long as any copy of the comparison
        // function exists.
        auto collator = std::make_shared<QCollator>();
        collator->setCaseSensitivity(sensitivity);
        m_compareNames = [collator](const QString &first, const QString &second) {
            return collator->compare(first, second);
        };
    } else {
        m_compareNames = [sensitivity](const QString &first, const QString &second) {
            return QString::compare(first, second, sensitivity);
        };
    }
}

bool CZipArchive::open(CZipAbstractFile &file, int openMode, AutoClose autoClose)
{
    if (!m_storage.isClosed(true))
        return false;
    if (openMode != OpenExisting && openMode != OpenReadOnly && openMode != Create
        && openMode != CreateAppend)
        return false;
    m_storage.attachFile(&file, openMode, autoClose == AutoClose::Yes);
    finishOpening(openMode);
    return true;
}

void CZipArchive::finishOpening(int openMode)
{
    const int currentSystem = zip_archive_impl::ZipAttributes::CurrentSystem;
    // Since the password is cleared here, setPassword has to be called after open and before the
    // first encrypted entry.
    m_password.release();
    m_entryState = 0;
    m_centralDir.init();
    m_archiveSystem = currentSystem;
    // The low bit is set in OpenExisting (1) and OpenReadOnly (3) but not in Create (4) or
    // CreateAppend (12), which have no directory to read.
    if (openMode & 0x01) {
        m_centralDir.read(m_exhaustiveRead);
        if (m_centralDir.count() > 0) {
            // The first entry's system stands for the whole archive; an empty archive or an
            // unsupported system keeps the current one.
            const int system = m_centralDir.header(0)->m_hostSystem;
            if (zip_archive_impl::ZipAttributes::isSupportedSystem(system))
                m_archiveSystem = system;
        }
    }
}

CZipFileHeader *CZipArchive::entryHeader(quint64 index) const
{
    if (isArchiveClosed(true) || !m_centralDir.hasIndex(index))
        return nullptr;
    return m_centralDir.header(index);
}

bool CZipArchive::isArchiveClosed(bool wholeArchive) const
{
    return m_storage.isClosed(wholeArchive);
}

void CZipArchive::raiseError(int cause) const
{
    const bool closed = isArchiveClosed(true) || !m_storage.file();
    // The path is asked for only when a file is attached; otherwise the exception carries an empty
    // one.
    CZipException::raise(cause, closed ? QString() : m_storage.file()->filePath());
}

void CZipArchive::setPassword(const QByteArray &password)
{
    m_password = CZipAutoBuffer(password.constData(), quint32(password.size()));
}

void CZipArchive::dropCryptograph()
{
    m_cryptograph.reset();
}

void CZipArchive::makeCryptograph(int encryptionMethod)
{
    // A cryptograph made for one AES strength refuses another, so a change of strength between
    // entries creates a new object.
    if (m_cryptograph && m_cryptograph->acceptsMethod(encryptionMethod))
        return;
    m_cryptograph = CZipCryptograph::newForMethod(encryptionMethod);
}

void CZipArchive::makeCompressor(quint16 method)
{
    if (!m_compressor || !m_compressor->handlesMethod(method))
        m_compressor = CZipCompressor::newForMethod(method, &m_storage);
    // Applied for a reused compressor too, so changed options take effect with the next entry
    // opened.
    m_compressor->applyOptions(m_compressorOptions);
}

bool CZipArchive::openEntry(quint64 index)
{
    if (isArchiveClosed(true) || !m_centralDir.hasIndex(index))
        return false;
    if (m_storage.isSegmented() && !m_storage.isExistingArchive())
        return false;
    if (m_entryState != 0)
        return false;
    m_centralDir.openEntry(index);
    CZipFileHeader *header = m_centralDir.openedEntry();
    if (header->m_method != CZipFileHeader::MethodStored && header->m_method != CZipFileHeader::MethodDeflated
        && header->m_method != CZipFileHeader::MethodBzip2) {
        // Undoes the opening in the directory; the entry state is still 0, so another entry can be
        // opened afterwards.
        m_centralDir.closeEntry(true);
        return false;
    }
    if (!header->isEncrypted()) {
        // With no cryptograph left, the decompressor below receives null and closeEntry skips
        // endDecoding.
        dropCryptograph();
    } else {
        if (m_password.isEmpty())
            raiseError(CZipException::BadPassword);
        makeCryptograph(header->m_encryptionMethod);
        // Has to run before beginDecompression: for AES it consumes the salt and verifier that
        // precede the compressed data.
        if (!m_cryptograph->beginDecoding(m_password, *header, m_storage))
            raiseError(CZipException::BadPassword);
    }
    makeCompressor(header->m_method);
    m_compressor->beginDecompression(header, m_cryptograph.get());
    m_entryState = -1;
    return true;
}

bool CZipArchive::decompressEntryTo(quint64 index, CZipAbstractFile &target, quint32 bufferSize)
{
    if (bufferSize == 0)
        return false;
    CZipFileHeader *header = entryHeader(index);
    if (!header || header->isDirectory() || !openEntry(index))
        return false;
    CZipAutoBuffer buffer(bufferSize);
    // With full pieces, 150000 bytes and a 65536-byte buffer give writes of 65536, 65536 and
    // 18928, then a count of 0 ends the loop. Data that stops early ends it the same way;
    // closeEntry tells the two apart.
    while (m_entryState == -1) {
        const quint32 count = m_compressor->decompress(buffer.data(), bufferSize);
        if (count == 0)
            break;
        target.write(buffer.data(), count);
    }
    return true;
}

bool CZipArchive::extractEntryToFile(
    quint64 index, CZipAbstractFile &target, Rewind rewind, quint32 bufferSize)
{
    if (bufferSize == 0)
        return false;
    // Taken before any write, so that the target can return to where this entry's data starts.
    const quint64 origin = rewind == Rewind::Yes ? target.position() : 0;
    if (!decompressEntryTo(index, target, bufferSize))
        return false;
    const bool result = closeEntry() == 1;
    if (rewind == Rewind::Yes)
        target.safeSeek(origin, true);
    return result;
}

bool CZipArchive::extractEntryToDisk(quint64 index, const QString &filePath, quint32 bufferSize)
{
    // Checked before the file is opened, because ModeCreate would already create or empty it for a
    // folder or a bad index.
    CZipFileHeader *header = entryHeader(index);
    if (bufferSize == 0 || !header || header->isDirectory())
        return false;
    CZipFile file;
    file.open(filePath, CZipFile::ModeWrite | CZipFile::ModeCreate | CZipFile::ShareDenyWrite,
        CZipAbstractFile::ErrorMode::Raise);
    if (!decompressEntryTo(index, file, bufferSize))
        return false;
    // Closed before closeEntry, which sets time and attributes through the path.
    file.close();
    return closeEntry(filePath) == 1;
}

int CZipArchive::closeEntry(const QString &filePath, AfterException afterException)
{
    if (m_entryState != -1)
        return 0;
    int result = 1;
    CZipFileHeader *header = m_centralDir.openedEntry();
    // After an exception nothing is verified and filePath is ignored. This also frees an entry
    // left open by a CRC or authentication error.
    if (afterException == AfterException::Yes) {
        m_compressor->endDecompression(true);
    } else {
        if (m_compressor->remainingUncompressed() > 0) {
            // The CRC of incomplete data could not match, so the shortfall is reported as -1
            // instead of raising BadCrc.
            result = -1;
        } else if (!(m_centralDir.m_skippedChecks & CZipCentralDir::SkipCrcCheck) && !header->m_isAe2
            && m_compressor->crc() != header->m_crc32) {
            raiseError(CZipException::BadCrc);
        }
        m_compressor->endDecompression(false);
        if (!filePath.isEmpty()) {
            // Attributes are not tried once setting the time fails, and -2 replaces an earlier -1.
            if (!zip_archive_impl::ZipPlatform::setFileTime(filePath, header->modifiedTime())
                || !zip_archive_impl::ZipPlatform::setFileAttributes(filePath, header->hostAttributes()))
                result = -2;
        }
        // For AES this reads the stored code from the storage, so the entry's data must have been
        // consumed; a mismatch raises.
        if (m_cryptograph)
            m_cryptograph->endDecoding(*header, m_storage);
    }
    m_centralDir.closeEntry(afterException == AfterException::Yes);
    m_entryState = 0;
    dropCryptograph();
    return result;
}
