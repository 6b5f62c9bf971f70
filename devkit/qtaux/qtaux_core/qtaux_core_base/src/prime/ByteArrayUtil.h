#pragma once

#include <QByteArray>

class ByteArrayUtil
{
public:
    // Strict decoding of hexadecimal text: an even number of hexadecimal digits (either
    // case), nothing else. On failure logs at Critical and leaves *out untouched. The
    // empty text decodes to the empty array.
    static bool fromHex(const QByteArray &hexEncoded, QByteArray *out);
};
