#pragma once

#include <QString>

namespace zip_archive_impl {

// Conversion of the code pages of archive names to wide text. The OEM page is the DOS
// Latin US page (437) and the ANSI page the Western Windows page (1252), both built in and
// independent of the machine's locale; UTF-8 is converted exactly.
class ZipCodePages
{
public:
    // The platform's numbers of the pages.
    static constexpr quint32 Ansi = 0;
    static constexpr quint32 Oem = 1;
    static constexpr quint32 Utf8 = 65001;

    // Any page other than Oem and Utf8 converts as the ANSI page.
    static QString toUnicode(const char *data, qsizetype size, quint32 codePage);
};

} // namespace zip_archive_impl
