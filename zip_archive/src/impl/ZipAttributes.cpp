/*
 * Translates file attributes between DOS bits and Unix mode bits. convert goes through the DOS
 * form, so each system needs just one step to it and one from it.
 */
#include "impl/ZipAttributes.h"

#include "CZipException.h"

namespace zip_archive_impl {

bool ZipAttributes::isSupportedSystem(int system)
{
    switch (system) {
    case SystemDos:
    case SystemUnix:
    case SystemOs2:
    case SystemMacintosh:
    case SystemWindowsNtfs:
    case 15:
    case 20:
        return true;
    default:
        return false;
    }
}

// Expects the mode in the low 16 bits; the owner's permission bits decide. 0x81A4 (a file,
// rw-r--r--) lacks 0x40, so it gives DosArchive, and having 0x80 and 0x100 it gets nothing more.
quint32 ZipAttributes::unixModeToDos(quint32 mode)
{
    quint32 attributes = 0;
    if (mode & 0x4000)
        attributes = DosDirectory;
    else if (!(mode & 0x40))
        attributes = DosArchive;
    if (!(mode & 0x80))
        attributes |= DosReadOnly;
    if (!(mode & 0x100))
        attributes |= DosHidden;
    return attributes;
}

// DosReadOnly alone gives 0x8124 (r--r--r--); DosDirectory alone gives 0x41FD (rwxrwxr-x).
quint32 ZipAttributes::dosToUnixMode(quint32 attributes)
{
    quint32 mode = 0;
    if (!(attributes & DosHidden))
        mode |= 0x124; // read for everyone
    if (!(attributes & DosReadOnly))
        mode |= 0x90; // write for owner and group
    mode |= (attributes & DosDirectory) ? 0x4049 : 0x8000;
    return mode;
}

quint32 ZipAttributes::convert(quint32 attributes, int fromSystem, int toSystem)
{
    // Tested before the switches, so 11 or higher on either side passes the value through, while 1
    // to 3 raises.
    if (fromSystem == toSystem || fromSystem >= SystemWindowsNtfs || toSystem >= SystemWindowsNtfs)
        return attributes;
    quint32 dos = 0;
    switch (fromSystem) {
    case SystemDos:
    case SystemOs2:
        dos = attributes;
        break;
    case SystemUnix:
        dos = unixModeToDos(attributes);
        break;
    case SystemMacintosh:
        // Keeps just DosReadOnly and DosDirectory.
        dos = attributes & 0x11;
        break;
    default:
        CZipException::raise(CZipException::PlatformNotSupported);
    }
    switch (toSystem) {
    case SystemDos:
    case SystemOs2:
        return dos;
    case SystemUnix:
        return dosToUnixMode(dos);
    case SystemMacintosh:
        return dos & 0x11;
    default:
        CZipException::raise(CZipException::PlatformNotSupported);
    }
}

} // namespace zip_archive_impl
