#pragma once

#include <QString>

#include <exception>

// The one exception type of the ZIP library: a numeric cause and the path of the file
// concerned. Every failure that is not a plain boolean result is raised as one of these.
class CZipException : public std::exception
{
public:
    // The causes that the library raises or keeps texts for. Causes 1 to 30 are the C
    // runtime's error numbers, raised by the disk file.
    enum Cause : int {
        NoError = 0,
        GenericError = 100,
        BadZipFile = 101,
        BadCrc = 102,
        NoCallback = 103,
        NoVolumeSize = 104,
        AbortedVolumeChange = 105,
        Aborted = 106,
        AbortedSafely = 107,
        NonRemovable = 108,
        TooManyVolumes = 109,
        TooManyFiles = 110,
        TooLongData = 111,
        TooBigSize = 112,
        BadPassword = 113,
        DirectoryWithSize = 114,
        InternalError = 115,
        FileError = 116,
        NotRemoved = 117,
        NotRenamed = 118,
        PlatformNotSupported = 119,
        CentralDirectoryNotFound = 120,
        Zip64CentralDirectoryNotFound = 121,
        BytesBeforeInZip64 = 122,
        BadAuthCode = 123,
        Zip64NotSupported = 124,
        AesNotSupported = 125,
        NoBounds = 126,
        ZlibStreamEnd = 500,
        ZlibNeedDict = 501,
        ZlibErrno = 502,
        ZlibStreamError = 503,
        ZlibDataError = 504,
        ZlibMemError = 505,
        ZlibBufError = 506,
        ZlibVersionError = 507,
        BzSequenceError = 600,
        BzParamError = 601,
        BzMemError = 602,
        BzDataError = 603,
        BzDataErrorMagic = 604,
        BzIoError = 605,
        BzUnexpectedEof = 606,
        BzOutbuffFull = 607,
        BzConfigError = 608,
        BzInternalError = 609,
    };

    // Records the thread's current system error (errno) with the cause and file name.
    explicit CZipException(int cause = GenericError, const QString &fileName = QString());

    // Builds the exception and throws it.
    [[noreturn]] static void raise(int cause, const QString &fileName = QString());

    // The description of the cause. Never fails: codes without a fixed text fall back to
    // the system text or to "Unspecified error".
    QString describe() const;

    // The system's text for the calling thread's current error number (not the one stored
    // in the exception); "Unspecified error" when there is none.
    static QString describeSystemError();

    QString m_fileName;
    int m_cause = GenericError;
    quint32 m_systemError = 0;

private:
    static QString textForCode(int cause, bool noFurtherLookup);
};
