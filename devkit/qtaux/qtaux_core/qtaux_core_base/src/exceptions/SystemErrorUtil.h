#pragma once

#include <QString>

// Readable texts of the operating system's error codes (errno values).
class SystemErrorUtil
{
public:
    // The system's description of the code, without surrounding white space; for a code the
    // system has no description of, "System error code " and the code as an unsigned
    // decimal number. Never fails.
    static QString toText(int errorCode);
};
