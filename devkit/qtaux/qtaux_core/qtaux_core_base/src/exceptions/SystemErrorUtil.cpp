/*
 * Looks up the text of an errno value by the means the C library offers, falling back to the bare
 * number.
 */
#include "exceptions/SystemErrorUtil.h"

#include <cstring>

QString SystemErrorUtil::toText(int errorCode)
{
    QString text;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // Thread-safe, and null for a code without a description.
    if (const char *description = strerrordesc_np(errorCode))
        text = QString::fromUtf8(description).trimmed();
#else
    char buffer[256] = {};
    // A generic "Unknown error" text counts as no description.
    if (strerror_r(errorCode, buffer, sizeof buffer) == 0
        && std::strncmp(buffer, "Unknown error", std::strlen("Unknown error")) != 0)
        text = QString::fromUtf8(buffer).trimmed();
#endif
    // The cast turns -1 into 4294967295.
    if (text.isEmpty())
        text = QStringLiteral("System error code ") + QString::number(static_cast<unsigned int>(errorCode));
    return text;
}
