/*
 * Picks the encryption scheme for an entry's method number and tells how many bytes it adds to the
 * data. The defaults below suit schemes with nothing to finish and no reuse for other methods.
 */
#include "CZipCryptograph.h"

#include "CZipAesCryptograph.h"
#include "CZipCrc32Cryptograph.h"

std::unique_ptr<CZipCryptograph> CZipCryptograph::newForMethod(int method)
{
    if (method == MethodNone)
        return nullptr;
    if (method >= MethodAes128 && method <= MethodAes256)
        return std::make_unique<CZipAesCryptograph>(method);
    return std::make_unique<CZipCrc32Cryptograph>();
}

quint32 CZipCryptograph::addedBytes(int method)
{
    if (method == MethodTraditional)
        return CZipCrc32Cryptograph::HeaderSize;
    // For AES-128 the 8-byte salt gives 8 + 12 = 20 bytes.
    if (method >= MethodAes128 && method <= MethodAes256)
        return CZipAesCryptograph::saltSize(method) + 12;
    return 0;
}

void CZipCryptograph::endDecoding(CZipFileHeader &, CZipStorage &) { }

void CZipCryptograph::endEncoding(CZipFileHeader &, CZipStorage &) { }

bool CZipCryptograph::acceptsMethod(int) const
{
    return false;
}
