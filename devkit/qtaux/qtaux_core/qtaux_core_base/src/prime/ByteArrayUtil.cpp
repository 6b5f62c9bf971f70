/*
 * Decodes hexadecimal text pair by pair into a local array and hands it over only once every digit
 * has proved valid.
 */
#include "prime/ByteArrayUtil.h"

#include <QDebug>

namespace {

int hexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    // Outside the digit range 0 to 15, so the caller can detect a bad character by its sign.
    return -1;
}

// The text may be a secret (a session id, a key): only its length is logged.
void logWrongArg(const QByteArray &hexEncoded)
{
    qCritical() << "Wrong hexEncoded arg:"
                << "length" << hexEncoded.size();
}

} // namespace

bool ByteArrayUtil::fromHex(const QByteArray &hexEncoded, QByteArray *out)
{
    // The even length also guarantees that at(i + 1) in the loop below stays inside the text.
    if (hexEncoded.size() % 2 != 0) {
        logWrongArg(hexEncoded);
        return false;
    }
    QByteArray bytes;
    bytes.reserve(hexEncoded.size() / 2);
    for (qsizetype i = 0; i < hexEncoded.size(); i += 2) {
        const int high = hexDigitValue(hexEncoded.at(i));
        const int low = hexDigitValue(hexEncoded.at(i + 1));
        if (high < 0 || low < 0) {
            logWrongArg(hexEncoded);
            return false;
        }
        // The first digit is the high half: "2f" gives 2 * 16 + 15 = 47.
        bytes.append(char(high * 16 + low));
    }
    *out = bytes;
    return true;
}
