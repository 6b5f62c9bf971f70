/*
 * Builds the text in one pass over the pattern; inserted arguments are not scanned again, so a
 * "%s" inside one stays.
 */
#include "impl/ZipMessageFormatter.h"

namespace zip_archive_impl {

QString ZipMessageFormatter::format(const QString &pattern, const QStringList &arguments)
{
    QString result;
    result.reserve(InitialCapacity);
    qsizetype argumentIndex = 0;
    for (qsizetype i = 0; i < pattern.size() && result.size() < MaxResultLength; ++i) {
        const QChar c = pattern.at(i);
        if (c == u'%' && i + 1 < pattern.size()) {
            const QChar next = pattern.at(i + 1);
            if (next == u's') {
                // Without an argument left, "%s" gives nothing: "%s-%s" with just "a" becomes
                // "a-".
                if (argumentIndex < arguments.size())
                    result += arguments.at(argumentIndex);
                ++argumentIndex;
                ++i;
                continue;
            }
            if (next == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += c;
    }
    // The loop checks the length before each step, so one long argument can overshoot the limit.
    if (result.size() > MaxResultLength)
        result.truncate(MaxResultLength);
    return result;
}

} // namespace zip_archive_impl
