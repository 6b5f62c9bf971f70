#pragma once

#include "CZipAutoBuffer.h"
#include "CZipCentralDir.h"
#include "CZipCompressor.h"
#include "CZipStorage.h"

#include <QString>

#include <functional>
#include <memory>

class CZipAbstractFile;
class CZipCryptograph;
class CZipFileHeader;

// The front object of the ZIP library: opens an archive held in a file, hands out the entry
// headers and extracts one entry at a time through a decompressor and, for an encrypted
// entry, a cryptograph. It reads only.
class CZipArchive
{
public:
    // Open modes.
    static constexpr int OpenExisting = 1;
    static constexpr int OpenReadOnly = 3;
    static constexpr int Create = 4;
    static constexpr int CreateAppend = 12;
    static constexpr quint32 DefaultExtractBufferSize = 65536;

    enum class AutoClose { No, Yes };
    enum class Rewind { No, Yes };
    enum class AfterException { No, Yes };
    enum class NameComparison { CaseSensitive, CaseInsensitive };
    enum class Collation { Plain, Collate };
    using NameCompareFunction = std::function<int(const QString &, const QString &)>;

    CZipArchive();
    virtual ~CZipArchive();
    CZipArchive(const CZipArchive &) = delete;
    CZipArchive &operator=(const CZipArchive &) = delete;

    // Opens the archive held in the file, which the caller owns and keeps alive. False for
    // an archive already open or an unknown mode; failures of reading raise CZipException.
    bool open(CZipAbstractFile &file, int openMode, AutoClose autoClose = AutoClose::No);

    quint64 count() const { return m_centralDir.count(); }
    // The header at the index of the entry list (ordered by position), or null when the
    // archive is closed or the index is not valid.
    CZipFileHeader *entryHeader(quint64 index) const;

    // Decompresses one entry into the target in pieces of bufferSize. True when the entry
    // ended with all its bytes and a matching CRC-32; false for a folder, a zero buffer
    // size, an entry that cannot be opened (an unsupported method) or data that ended
    // early. Damage raises CZipException; the entry then stays open.
    bool extractEntryToFile(quint64 index, CZipAbstractFile &target, Rewind rewind,
        quint32 bufferSize = DefaultExtractBufferSize);
    // Decompresses one entry into the file at filePath (created or emptied; the path comes
    // from the caller, never from the entry's name), then gives the file the entry's time
    // and attributes. True when closeEntry reports 1.
    bool extractEntryToDisk(
        quint64 index, const QString &filePath, quint32 bufferSize = DefaultExtractBufferSize);
    bool openEntry(quint64 index);
    // 1 done, 0 nothing open, -1 bytes still expected, -2 the file at filePath could not get
    // the entry's time or attributes.
    int closeEntry(const QString &filePath = QString(), AfterException afterException = AfterException::No);

    virtual void makeCryptograph(int encryptionMethod);
    virtual void makeCompressor(quint16 method);
    void dropCryptograph();

    bool isArchiveClosed(bool wholeArchive = true) const;
    [[noreturn]] void raiseError(int cause) const;

    // The password for encrypted entries; cleared by every open. Never logged.
    void setPassword(const QByteArray &password);
    void setExhaustiveRead(bool exhaustive) { m_exhaustiveRead = exhaustive; }
    // Chooses the comparison of entry names; by default case-insensitive with collation.
    void setNameComparison(NameComparison comparison, Collation collation);
    int compareNames(const QString &first, const QString &second) const
    {
        return m_compareNames(first, second);
    }

    CZipStorage &storage() { return m_storage; }
    CZipCentralDir &centralDir() { return m_centralDir; }
    CZipCompressor::COptionsMap &compressorOptions() { return m_compressorOptions; }
    int archiveSystem() const { return m_archiveSystem; }
    int entryState() const { return m_entryState; }

private:
    void finishOpening(int openMode);
    // Opens the entry and writes its decompressed data to the target; false when it cannot
    // be opened.
    bool decompressEntryTo(quint64 index, CZipAbstractFile &target, quint32 bufferSize);

    bool m_exhaustiveRead = false;
    bool m_caseSensitive = false;
    NameCompareFunction m_compareNames;
    CZipStorage m_storage;
    CZipCentralDir m_centralDir;
    qint32 m_entryState = 0;
    qint32 m_archiveSystem = 0;
    CZipAutoBuffer m_password;
    std::unique_ptr<CZipCryptograph> m_cryptograph;
    std::unique_ptr<CZipCompressor> m_compressor;
    CZipCompressor::COptionsMap m_compressorOptions;
};
