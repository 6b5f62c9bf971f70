#pragma once

#include "CZipCryptograph.h"

// The traditional password encryption of the ZIP format: three 32-bit keys driven by CRC-32
// steps, a 12-byte encryption header and a one-byte password check.
class CZipCrc32Cryptograph : public CZipCryptograph
{
public:
    static constexpr quint32 HeaderSize = 12;

    bool beginDecoding(const CZipAutoBuffer &password, CZipFileHeader &header, CZipStorage &storage) override;
    void beginEncoding(const CZipAutoBuffer &password, CZipFileHeader &header, CZipStorage &storage) override;
    void decode(char *buffer, quint32 size) override;
    void encode(char *buffer, quint32 size) override;
    bool acceptsMethod(int method) const override;

    // Sets the keys up from the password.
    void initKeys(const CZipAutoBuffer &password);
    quint32 key(int index) const { return m_keys[index]; }

private:
    void updateKeys(quint8 byte);
    quint8 streamByte() const;
    quint8 decodeByte(quint8 byte);
    quint8 encodeByte(quint8 byte);

    quint32 m_keys[3] = {0, 0, 0};
};
