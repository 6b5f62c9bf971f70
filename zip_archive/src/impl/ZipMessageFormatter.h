#pragma once

#include <QString>
#include <QStringList>

namespace zip_archive_impl {

// printf-style formatting of the library's texts into a bounded result: every "%s" of the
// pattern takes the next argument ("%%" gives "%"). The result holds at most
// MaxResultLength characters; a longer one is cut there.
class ZipMessageFormatter
{
public:
    static constexpr qsizetype InitialCapacity = 1024;
    static constexpr qsizetype CapacityLimit = 7168;
    static constexpr qsizetype MaxResultLength = CapacityLimit - 1;

    static QString format(const QString &pattern, const QStringList &arguments);
};

} // namespace zip_archive_impl
