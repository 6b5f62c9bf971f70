/*
 * Turns failures of the ZIP code into one exception and a readable text for it. The constructor
 * keeps the cause, the file name and a copy of errno; describe() maps the cause through
 * textForCode. Causes without a fixed text are handed to describeSystemError, which reads the live
 * errno and may call textForCode once more. The noFurtherLookup flag breaks this circle, so the
 * two cannot call each other without end.
 */
#include "CZipException.h"

#include "exceptions/SystemErrorUtil.h"
#include "impl/ZipMessageFormatter.h"

#include <cerrno>

// Code that raises for a system error must leave that error in errno up to this point, as
// CZipFile::raiseError does by assigning it just before the throw.
CZipException::CZipException(int cause, const QString &fileName)
    : m_systemError(static_cast<quint32>(errno))
{
    // errno is read first: building the name must not change what is recorded.
    m_fileName = fileName;
    m_cause = cause;
}

void CZipException::raise(int cause, const QString &fileName)
{
    throw CZipException(cause, fileName);
}

QString CZipException::describe() const
{
    // False allows the system lookup: cause 100 has no case of its own, so with errno 2 the answer
    // comes from SystemErrorUtil, and with errno 0 it is "Unspecified error".
    return textForCode(m_cause, false);
}

QString CZipException::describeSystemError()
{
    // errno stands in for the thread's last-error value on this platform.
    const int error = errno;
    if (error != 0)
        return SystemErrorUtil::toText(error);
    // True is essential here: GenericError has no case in the switch, and with false its default
    // path would call this function again, endlessly while errno stays 0.
    return textForCode(GenericError, true);
}

// Looks up the cause in a fixed table first. A match returns at once, so noFurtherLookup matters
// only to a cause that reaches the end of the switch.
QString CZipException::textForCode(int cause, bool noFurtherLookup)
{
    switch (cause) {
    // Cases 1 to 30 are errno numbers such as CZipFile passes as the cause. Numbers left out, 11
    // for example, go on to the system lookup.
    case 1:
        return QStringLiteral("Not super-user.");
    case 2:
        return QStringLiteral("No such file or directory.");
    case 4:
        return QStringLiteral("Interrupted system call.");
    // CZipFile::write also raises EIO, which is 5 on Linux, when the system writes nothing and
    // sets no error.
    case 5:
        return QStringLiteral("I/O error.");
    case 6:
        return QStringLiteral("No such device or address.");
    case 9:
        return QStringLiteral("Bad file number.");
    case 12:
        return QStringLiteral("Not enough space.");
    case 13:
        return QStringLiteral("Permission denied.");
    case 14:
        return QStringLiteral("Bad address.");
    case 17:
        return QStringLiteral("File exists.");
    case 18:
        return QStringLiteral("Cross-device link.");
    case 19:
        return QStringLiteral("No such device.");
    case 20:
        return QStringLiteral("Not a directory.");
    // CZipFile::open chooses EISDIR, 21 on Linux, itself when the path turns out to be a folder.
    case 21:
        return QStringLiteral("Is a directory.");
    case 22:
        return QStringLiteral("Invalid argument.");
    case 23:
        return QStringLiteral("File table overflow.");
    case 24:
        return QStringLiteral("Too many open files.");
    case 27:
        return QStringLiteral("File too large.");
    case 28:
        return QStringLiteral("No space left on device.");
    case 29:
        return QStringLiteral("Illegal seek.");
    case 30:
        return QStringLiteral("Read-only file system.");
    case BadZipFile:
        return QStringLiteral("Damaged or not a zip file.");
    case BadCrc:
        return QStringLiteral("Crc is mismatched.");
    case NoCallback:
        return QStringLiteral("There is no spanned archive callback object set.");
    case NoVolumeSize:
        return QStringLiteral("The volume size was not defined for a split archive.");
    case AbortedVolumeChange:
        return QStringLiteral("Volume change aborted in a segmented archive.");
    case Aborted:
        return QStringLiteral("Action aborted.");
    case AbortedSafely:
        return QStringLiteral("Action aborted safely.");
    case NonRemovable:
        return QStringLiteral("The device selected for the spanned archive is not removable.");
    case TooManyVolumes:
        return QStringLiteral("The limit of the maximum number of volumes has been reached.");
    case TooManyFiles:
        return QStringLiteral("The limit of the maximum number of files in an archive has been reached.");
    case TooLongData:
        return QStringLiteral("The filename, the comment or local or central extra field of the file added "
                              "to the archive is too long.");
    case TooBigSize:
        return QStringLiteral("The file size is too large to be supported.");
    case BadPassword:
        return QStringLiteral("An incorrect password set for the file being decrypted.");
    case DirectoryWithSize:
        return QStringLiteral("The directory with a non-zero size found while testing.");
    case InternalError:
        return QStringLiteral("An internal error.");
    // These three share one pattern: what was being done, then the system's reason in parentheses.
    // The reason is taken from errno now, not from m_systemError; with errno 0 it is "Unspecified
    // error".
    case FileError:
    case NotRemoved:
    case NotRenamed: {
        const QString text = cause == FileError ? QStringLiteral("A file error occurred")
            : cause == NotRemoved               ? QStringLiteral("Error while removing a file")
                                                : QStringLiteral("Error while renaming a file");
        return zip_archive_impl::ZipMessageFormatter::format(
            QStringLiteral("%s (%s)."), {text, describeSystemError()});
    }
    case PlatformNotSupported:
        return QStringLiteral("Cannot create a file for the specified platform.");
    case CentralDirectoryNotFound:
        return QStringLiteral("The central directory was not found in the archive (or you were trying to "
                              "open not the last volume of a segmented archive).");
    case Zip64CentralDirectoryNotFound:
        return QStringLiteral("The Zip64 central directory signature was not found in the archive where "
                              "expected.");
    case BytesBeforeInZip64:
        return QStringLiteral("The number of bytes before a zip archive must be zero in the Zip64 format.");
    case BadAuthCode:
        return QStringLiteral("Mismatched authentication code in WinZip AEC decrypted data.");
    case Zip64NotSupported:
        return QStringLiteral("The Zip64 format has not been enabled for the library, but is required to use "
                              "the archive.");
    case AesNotSupported:
        return QStringLiteral("WinZip AES encryption has not been enabled for the library, but is required "
                              "to decompress the archive.");
    case NoBounds:
        return QStringLiteral("The collection is empty and the bounds do not exist.");
    case ZlibStreamEnd:
        return QStringLiteral("Zlib library error (end of stream).");
    // The cause says only that the reason is in errno, so the text is looked up for that number:
    // errno 28 gives "No space left on device."
    case ZlibErrno: {
        const int error = errno;
        // An errno equal to 502 would lead back into this case without end, so GenericError
        // replaces it. An errno of 0 ends as "Unspecified error".
        return textForCode(error == ZlibErrno ? GenericError : error, false);
    }
    case ZlibStreamError:
        return QStringLiteral("Zlib library error (stream error).");
    case ZlibDataError:
        return QStringLiteral("Zlib library error (data error).");
    case ZlibMemError:
        return QStringLiteral("Not enough memory.");
    case ZlibBufError:
        return QStringLiteral("Zlib library error (buffer error).");
    case ZlibVersionError:
        return QStringLiteral("Zlib library error (version error).");
    case BzSequenceError:
        return QStringLiteral("Bzlib library sequence error.");
    case BzParamError:
        return QStringLiteral("Bzlib library parameters error.");
    case BzMemError:
        return QStringLiteral("Bzlib library memory error.");
    case BzDataError:
        return QStringLiteral("Bzlib library data error.");
    case BzDataErrorMagic:
        return QStringLiteral("Bzlib library error (invalid magic value).");
    case BzIoError:
        return QStringLiteral("Bzlib library IO error.");
    case BzUnexpectedEof:
        return QStringLiteral("Bzlib library error (unexpected EOF).");
    case BzOutbuffFull:
        return QStringLiteral("Bzlib library error (buffer full).");
    case BzConfigError:
        return QStringLiteral("Bzlib library configuration error.");
    case BzInternalError:
        return QStringLiteral("Bzlib library internal error.");
    // ZlibNeedDict, GenericError, NoError and unlisted system numbers arrive here.
    default:
        break;
    }
    // True comes from describeSystemError, which has then already found errno to be 0.
    if (noFurtherLookup)
        return QStringLiteral("Unspecified error");
    return describeSystemError();
}
