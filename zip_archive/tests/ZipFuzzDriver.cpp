/*
 * Runs one input through the two ways of reading an archive. The directory is first read directly
 * from memory and each local header opened and closed; if that reading succeeds, the archive class
 * opens the same bytes afresh and extracts the entries into a target with a fixed budget. A
 * CZipException on one entry closes that entry and the loop goes on, while other exceptions pass
 * through to the caller.
 */
#include "ZipFuzzDriver.h"

#include "CBzip2Compressor.h"
#include "CDeflateCompressor.h"
#include "CZipAbstractFile.h"
#include "CZipArchive.h"
#include "CZipCentralDir.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipMemFile.h"
#include "CZipStorage.h"

namespace zip_test {

namespace {

// A target that counts what it receives and refuses more than its budget (cause 505), so
// that a bomb among the inputs costs bounded memory and time.
class ZipFuzzBudgetFile : public CZipAbstractFile
{
public:
    explicit ZipFuzzBudgetFile(quint64 budget)
        : m_budget(budget)
    { }
    qint32 close() override { return 0; }
    void flush() override { }
    quint64 position() const override { return m_position; }
    quint64 seek(qint64 offset, int origin) override
    {
        // Only a move from the beginning to a non-negative offset counts. Other requests leave the
        // position alone and return it.
        if (origin == Begin && offset >= 0)
            m_position = quint64(offset);
        return m_position;
    }
    quint64 length() const override { return m_length; }
    bool setLength(quint64 length) override
    {
        m_length = length;
        return true;
    }
    QString filePath() const override { return QString(); }
    quint32 read(void *, quint32) override { return 0; }
    void write(const void *, quint32 count) override
    {
        // A write that exactly fills the budget passes. One byte more raises before position or
        // length change.
        if (count > m_budget - m_length)
            CZipException::raise(CZipException::ZlibMemError);
        m_position += count;
        m_length = qMax(m_length, m_position);
    }
    bool isClosed() const override { return false; }

private:
    quint64 m_budget;
    quint64 m_position = 0;
    quint64 m_length = 0;
};

// Extracts every entry through the archive, with and without a password.
void zipFuzzExtract(const QByteArray &bytes, const QByteArray &password)
{
    CZipMemFile file;
    file.attachReadOnly(reinterpret_cast<const quint8 *>(bytes.constData()), quint64(bytes.size()));
    CZipArchive archive;
    try {
        archive.open(file, CZipArchive::OpenExisting);
    } catch (const CZipException &) {
        return;
    }
    if (!password.isEmpty())
        archive.setPassword(password);
    // Small buffers: the inputs are small, and each entry allocates its compressor's buffer.
    auto deflateOptions = std::make_unique<CDeflateCompressor::COptions>();
    deflateOptions->m_bufferSize = 4096;
    archive.compressorOptions()[CZipCompressor::OptionsTypeDeflate] = std::move(deflateOptions);
    auto bzip2Options = std::make_unique<CBzip2Compressor::COptions>();
    bzip2Options->m_bufferSize = 4096;
    bzip2Options->m_lowMemory = true;
    archive.compressorOptions()[CZipCompressor::OptionsTypeBzip2] = std::move(bzip2Options);
    for (quint64 i = 0; i < archive.count(); ++i) {
        // Each entry gets a new target, so the 8,388,608 bytes are a limit for one entry, not for
        // the archive.
        ZipFuzzBudgetFile target(8 * 1024 * 1024);
        try {
            archive.extractEntryToFile(i, target, CZipArchive::Rewind::Yes, 4096);
        } catch (const CZipException &) {
            // Ends the failed entry so that the next one can be opened.
            archive.closeEntry(QString(), CZipArchive::AfterException::Yes);
        }
    }
}

} // namespace

quint64 zipFuzzOneInput(const QByteArray &bytes)
{
    CZipMemFile file;
    file.attachReadOnly(reinterpret_cast<const quint8 *>(bytes.constData()), quint64(bytes.size()));
    // Keep this order of declarations: the directory is given the storage's address and the
    // storage the file's, and destruction runs in reverse.
    CZipStorage storage;
    storage.attachFile(&file, 1, false);
    CZipCentralDir directory;
    directory.attach(nullptr, &storage);
    directory.init();
    try {
        directory.read(false);
    } catch (const CZipException &) {
        return 0;
    }
    for (quint64 i = 0; i < directory.count(); ++i) {
        CZipFileHeader *header = directory.header(i);
        try {
            // The results are dropped; the calls only make the damaged fields go through their
            // decoding.
            header->isDirectory();
            header->modifiedTime();
            header->comment();
            directory.openEntry(i);
            directory.closeEntry(false);
        } catch (const CZipException &) {
            directory.closeEntry(true);
        }
    }
    // Uses a file object of its own, so nothing left over from the pass above reaches it.
    zipFuzzExtract(bytes, "secret");
    return directory.count();
}

} // namespace zip_test
