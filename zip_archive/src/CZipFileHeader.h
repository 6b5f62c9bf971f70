#pragma once

#include "CZipAutoBuffer.h"
#include "CZipExtraList.h"

#include <QString>

#include <memory>

class CZipCentralDir;
class CZipStorage;

// One archive entry: the fields of its central-directory record, what its local header
// says, its name, comment and extra fields.
class CZipFileHeader
{
public:
    static constexpr quint8 NotEncrypted = 255;
    static constexpr quint8 TraditionalEncryption = 0;
    static constexpr quint16 MethodStored = 0;
    static constexpr quint16 MethodDeflated = 8;
    static constexpr quint16 MethodBzip2 = 12;
    static constexpr quint16 MethodAes = 99;
    static constexpr quint32 CentralSignature = 0x02014B50;
    static constexpr quint32 LocalSignature = 0x04034B50;
    static constexpr quint32 DataDescriptorSignature = 0x08074B50;
    static constexpr quint32 CentralRecordSize = 46;
    static constexpr quint32 LocalRecordSize = 30;
    // Bit 0x04 of the string flags: name and comment are UTF-8.
    static constexpr quint32 StringsUtf8 = 0x04;

    enum class Signature { ToRead, AlreadyRead };
    enum class RawName { Keep, Release };

    explicit CZipFileHeader(CZipCentralDir *centralDir);
    virtual ~CZipFileHeader();
    CZipFileHeader(const CZipFileHeader &) = delete;
    CZipFileHeader &operator=(const CZipFileHeader &) = delete;

    // Reads one central record at the storage's position; false rejects it.
    bool readCentralRecord(Signature signature);
    // Seeks to and reads the local header, and checks it against the central record.
    bool readLocalRecord(CZipCentralDir *centralDir);
    // Reads the data descriptor after the data (when flag bit 3 says there is one) and
    // compares it with the header.
    bool verifyDataDescriptor(CZipStorage *storage);

    // The decoded path, made on first use; separators are backslashes on this platform.
    const QString &fileName(RawName rawName = RawName::Release);
    void decodeName(QString &name) const;
    // The decoded comment.
    QString comment() const;
    // The attributes in this system's (DOS) form; bit 0x10 marks a folder.
    quint32 hostAttributes();
    bool isDirectory();
    // The DOS modification time as local time, in seconds since 1970.
    qint64 modifiedTime() const;

    bool isEncrypted() const { return m_encryptionMethod != NotEncrypted; }
    bool isUtf8() const { return m_stringFlags & StringsUtf8; }
    bool isDataDescriptorUsed() const { return m_flags & 0x08; }

    quint8 m_versionMadeBy = 0;
    quint16 m_versionNeeded = 0;
    quint16 m_flags = 0;
    quint16 m_method = MethodDeflated;
    quint16 m_time = 0;
    quint16 m_date = 0;
    quint32 m_crc32 = 0;
    quint64 m_compressedSize = 0;
    quint64 m_uncompressedSize = 0;
    quint32 m_diskStart = 0;
    quint16 m_internalAttributes = 0;
    quint64 m_localCompressedSize = 0;
    quint64 m_localUncompressedSize = 0;
    quint64 m_localHeaderOffset = 0;
    CZipExtraList m_localExtra;
    CZipExtraList m_centralExtra;
    quint32 m_externalAttributes = 0;
    quint16 m_localNameLength = 0;
    quint8 m_encryptionMethod = NotEncrypted;
    bool m_isAe2 = false;
    quint32 m_localHeaderSize = 0;
    CZipCentralDir *m_centralDir = nullptr;
    quint32 m_stringFlags = 0;
    CZipAutoBuffer m_rawName;
    std::unique_ptr<QString> m_name;
    CZipAutoBuffer m_rawComment;
    std::unique_ptr<QString> m_comment;
    qint8 m_hostSystem = 0;

private:
    CZipStorage *storage() const;
    quint32 nameCodePage() const;
    // A UTF-8 name or comment block whose CRC-32 matches the raw bytes.
    static const CZipExtraItem *unicodeBlock(
        const CZipExtraList &list, quint16 headerId, const CZipAutoBuffer &raw);
    bool nameEndsWithSeparator();
};
