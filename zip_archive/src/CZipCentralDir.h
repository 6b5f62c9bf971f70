#pragma once

#include "CZipCentralDirData.h"

#include <memory>
#include <vector>

class CZipArchive;
class CZipFileHeader;
class CZipStorage;

// The archive's table of contents: finds the end records, reads one header per central
// record into a list ordered by position, and opens and closes one entry at a time. It
// reads only.
class CZipCentralDir
{
public:
    // Bits of m_skippedChecks: a set bit skips the check.
    enum SkippedCheck : quint32 {
        SkipCrcCheck = 0x001,
        SkipMethodCheck = 0x002,
        SkipSizesCheck = 0x004,
        SkipLocalCrcCheck = 0x008,
        SkipFlagsCheck = 0x010,
        SkipDataDescriptorCheck = 0x100,
        SkipVolumeEntriesCheck = 0x200,
    };
    static constexpr quint32 DefaultSkippedChecks = SkipDataDescriptorCheck | SkipVolumeEntriesCheck;
    // The end record's signature is looked for within this many bytes from the end: the
    // 22-byte record and the longest comment.
    static constexpr quint64 EndRecordSearchDepth = 65557;

    struct NameIndexItem
    {
        CZipFileHeader *header = nullptr;
        quint64 position = 0;
    };

    CZipCentralDir();
    virtual ~CZipCentralDir();
    CZipCentralDir(const CZipCentralDir &) = delete;
    CZipCentralDir &operator=(const CZipCentralDir &) = delete;

    // Remembers the archive (never called into here) and its storage.
    void attach(CZipArchive *archive, CZipStorage *storage);
    void init();
    // Reads the end records and every central record; failures raise CZipException.
    void read(bool exhaustive);
    bool hasIndex(quint64 index) const;
    // Reads and checks the entry's local header (cause 101 when it is rejected) and makes
    // the entry the opened one.
    void openEntry(quint64 index);
    void closeEntry(bool skipChecks);
    void release();
    void buildNameIndex(bool caseSensitive);

    CZipStorage *storage() const { return m_storage; }
    CZipArchive *archive() const { return m_archive; }
    const CZipCentralDirData *data() const { return m_data.get(); }
    quint64 count() const { return m_headers ? m_headers->size() : 0; }
    CZipFileHeader *header(quint64 index) const { return (*m_headers)[size_t(index)].get(); }
    CZipFileHeader *openedEntry() const { return m_openedEntry; }
    const std::vector<NameIndexItem> *nameIndex() const { return m_nameIndex.get(); }
    QByteArray comment() const;

    CZipFileHeader *m_openedEntry = nullptr;
    quint32 m_skippedChecks = 0;

private:
    [[noreturn]] void raiseError(int cause) const;
    void readZip64EndRecords();
    void readHeaders(bool exhaustive);

    CZipArchive *m_archive = nullptr;
    CZipStorage *m_storage = nullptr;
    std::unique_ptr<std::vector<std::unique_ptr<CZipFileHeader>>> m_headers;
    std::unique_ptr<std::vector<NameIndexItem>> m_nameIndex;
    std::unique_ptr<CZipCentralDirData> m_data;
};
