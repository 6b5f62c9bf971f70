#pragma once

#include <QString>
#include <QtGlobal>

// Text of IPv4 addresses held as 32-bit numbers.
class Ipv4Util
{
public:
    Ipv4Util() = delete;

    // The four bytes from the most significant, in decimal, joined by ".".
    static QString toString(quint32 address);
};
