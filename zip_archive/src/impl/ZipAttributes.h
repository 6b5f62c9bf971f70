#pragma once

#include <QtGlobal>

namespace zip_archive_impl {

// File attributes between the host systems of archive entries.
class ZipAttributes
{
public:
    // Host-system values of the version-made-by field.
    static constexpr int SystemDos = 0;
    static constexpr int SystemUnix = 3;
    static constexpr int SystemOs2 = 6;
    static constexpr int SystemMacintosh = 7;
    static constexpr int SystemWindowsNtfs = 11;
    // The system this library runs as: attributes are given in its (DOS) form.
    static constexpr int CurrentSystem = SystemDos;

    static constexpr quint32 DosReadOnly = 0x01;
    static constexpr quint32 DosHidden = 0x02;
    static constexpr quint32 DosDirectory = 0x10;
    static constexpr quint32 DosArchive = 0x20;

    // 0, 3, 6, 7, 11, 15 and 20.
    static bool isSupportedSystem(int system);
    // Converts attributes from one system to another; systems without a converter raise
    // cause 119.
    static quint32 convert(quint32 attributes, int fromSystem, int toSystem);
    static quint32 unixModeToDos(quint32 mode);
    static quint32 dosToUnixMode(quint32 attributes);
};

} // namespace zip_archive_impl
