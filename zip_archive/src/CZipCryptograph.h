#pragma once

#include <QtGlobal>

#include <memory>

class CZipAutoBuffer;
class CZipFileHeader;
class CZipStorage;

// An encryption scheme of archive entries: reads (or writes) the encryption header in front
// of an entry's data, checks the password, and decodes (or encodes) blocks in place.
class CZipCryptograph
{
public:
    // Encryption methods of an entry header.
    static constexpr int MethodTraditional = 0;
    static constexpr int MethodAes128 = 1;
    static constexpr int MethodAes192 = 2;
    static constexpr int MethodAes256 = 3;
    static constexpr int MethodNone = 255;

    // Null for 255, AES for 1 to 3, the traditional scheme for every other value.
    static std::unique_ptr<CZipCryptograph> newForMethod(int method);
    // Bytes that the scheme stores around the compressed data: 12 traditional, salt + 12
    // for AES, 0 otherwise.
    static quint32 addedBytes(int method);

    virtual ~CZipCryptograph() = default;
    // Reads the encryption header and says whether the password is right.
    virtual bool beginDecoding(const CZipAutoBuffer &password, CZipFileHeader &header, CZipStorage &storage)
        = 0;
    // Writes the encryption header and adds its size to the header's compressed size.
    virtual void beginEncoding(const CZipAutoBuffer &password, CZipFileHeader &header, CZipStorage &storage)
        = 0;
    virtual void decode(char *buffer, quint32 size) = 0;
    virtual void encode(char *buffer, quint32 size) = 0;
    virtual void endDecoding(CZipFileHeader &header, CZipStorage &storage);
    virtual void endEncoding(CZipFileHeader &header, CZipStorage &storage);
    // Whether this object can serve an entry of that encryption method.
    virtual bool acceptsMethod(int method) const;
};
