#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable GoogleTest failure output for Qt texts and byte arrays: include this header in a
// test file and values print as "text" and as hexadecimal bytes instead of raw objects.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << "QByteArray(" << bytes.size() << ") 0x" << bytes.toHex().toStdString();
}
