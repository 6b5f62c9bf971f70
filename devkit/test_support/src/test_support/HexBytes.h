#pragma once

#include <QByteArray>

namespace test_support {

// The bytes written as hexadecimal digits; spaces between the bytes are allowed.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

} // namespace test_support
