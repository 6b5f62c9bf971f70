/*
 * Pins down the texts and the state of CZipException. A cause either has a fixed text, wraps or
 * borrows the text of the thread's errno, or falls back to the system text. Because errno is
 * shared by the whole thread, the tests set it right before the calls that depend on it and clear
 * it where its absence matters. The last test covers the formatter, which fills %s places and
 * limits the length of the result.
 */
#include "CZipException.h"
#include "impl/ZipMessageFormatter.h"
#include "test_support/QtPrinters.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

// The text is compared whole, so a changed full stop or bracket in a message fails its row.
struct ZipCauseText
{
    int cause;
    const char *text;
};

} // namespace

// Causes 1 to 30 are system error numbers used directly as causes. Cause 502 has no row here
// because its text follows errno; the next test covers it.
TEST(ZipException, EveryCauseWithAFixedTextDescribesAsItsTable)
{
    const ZipCauseText table[] = {
        {1, "Not super-user."},
        {2, "No such file or directory."},
        {4, "Interrupted system call."},
        {5, "I/O error."},
        {6, "No such device or address."},
        {9, "Bad file number."},
        {12, "Not enough space."},
        {13, "Permission denied."},
        {14, "Bad address."},
        {17, "File exists."},
        {18, "Cross-device link."},
        {19, "No such device."},
        {20, "Not a directory."},
        {21, "Is a directory."},
        {22, "Invalid argument."},
        {23, "File table overflow."},
        {24, "Too many open files."},
        {27, "File too large."},
        {28, "No space left on device."},
        {29, "Illegal seek."},
        {30, "Read-only file system."},
        {101, "Damaged or not a zip file."},
        {102, "Crc is mismatched."},
        {103, "There is no spanned archive callback object set."},
        {104, "The volume size was not defined for a split archive."},
        {105, "Volume change aborted in a segmented archive."},
        {106, "Action aborted."},
        {107, "Action aborted safely."},
        {108, "The device selected for the spanned archive is not removable."},
        {109, "The limit of the maximum number of volumes has been reached."},
        {110, "The limit of the maximum number of files in an archive has been reached."},
        {111,
            "The filename, the comment or local or central extra field of the file added to the archive "
            "is too long."},
        {112, "The file size is too large to be supported."},
        {113, "An incorrect password set for the file being decrypted."},
        {114, "The directory with a non-zero size found while testing."},
        {115, "An internal error."},
        {119, "Cannot create a file for the specified platform."},
        {120,
            "The central directory was not found in the archive (or you were trying to open not the last "
            "volume of a segmented archive)."},
        {121, "The Zip64 central directory signature was not found in the archive where expected."},
        {122, "The number of bytes before a zip archive must be zero in the Zip64 format."},
        {123, "Mismatched authentication code in WinZip AEC decrypted data."},
        {124, "The Zip64 format has not been enabled for the library, but is required to use the archive."},
        {125,
            "WinZip AES encryption has not been enabled for the library, but is required to decompress the "
            "archive."},
        {126, "The collection is empty and the bounds do not exist."},
        {500, "Zlib library error (end of stream)."},
        {503, "Zlib library error (stream error)."},
        {504, "Zlib library error (data error)."},
        {505, "Not enough memory."},
        {506, "Zlib library error (buffer error)."},
        {507, "Zlib library error (version error)."},
        {600, "Bzlib library sequence error."},
        {601, "Bzlib library parameters error."},
        {602, "Bzlib library memory error."},
        {603, "Bzlib library data error."},
        {604, "Bzlib library error (invalid magic value)."},
        {605, "Bzlib library IO error."},
        {606, "Bzlib library error (unexpected EOF)."},
        {607, "Bzlib library error (buffer full)."},
        {608, "Bzlib library configuration error."},
        {609, "Bzlib library internal error."},
    };
    // A fixed text does not depend on the thread's error number.
    errno = EACCES;
    // With errno at EACCES, a description that wrongly used errno would say "Permission denied"
    // for every row, which is right for row 13 alone.
    for (const ZipCauseText &row : table) {
        // The rows share one expectation, so the trace is what names the failing cause.
        SCOPED_TRACE(row.cause);
        EXPECT_EQ(CZipException(row.cause).describe(), QString::fromUtf8(row.text));
    }
    errno = 0;
}

// The wrapped texts put the system text in brackets. The full stop tells the sources apart: the
// table's text for error 2 ends with one, the plain system text does not.
TEST(ZipException, SystemTextsFollowTheThreadsCurrentErrorNumber)
{
    errno = ENOENT;
    EXPECT_EQ(CZipException(CZipException::FileError).describe(),
        QStringLiteral("A file error occurred (No such file or directory)."));
    EXPECT_EQ(CZipException(CZipException::NotRemoved).describe(),
        QStringLiteral("Error while removing a file (No such file or directory)."));
    EXPECT_EQ(CZipException(CZipException::NotRenamed).describe(),
        QStringLiteral("Error while renaming a file (No such file or directory)."));
    // 502 takes the runtime's text for the current error number, through the table.
    EXPECT_EQ(
        CZipException(CZipException::ZlibErrno).describe(), QStringLiteral("No such file or directory."));
    // Codes without a fixed text fall back to the system text.
    EXPECT_EQ(
        CZipException(CZipException::GenericError).describe(), QStringLiteral("No such file or directory"));
    // Cause 3 has no row in the table above. The expected text is that of errno, which is still
    // ENOENT, and not that of system error 3.
    EXPECT_EQ(CZipException(3).describe(), QStringLiteral("No such file or directory"));

    // Here errno holds 502 itself, so looking up the text for the current error number would lead
    // back to the same cause. The description has to end with the system text and not go round in
    // a circle.
    errno = CZipException::ZlibErrno;
    EXPECT_EQ(CZipException(CZipException::ZlibErrno).describe(), CZipException::describeSystemError());

    // With no error pending the system text becomes "Unspecified error", also inside the brackets
    // of a wrapped message. Cause 501, absent from the table between 500 and 503, takes the same
    // way.
    errno = 0;
    EXPECT_EQ(CZipException(CZipException::GenericError).describe(), QStringLiteral("Unspecified error"));
    EXPECT_EQ(CZipException(501).describe(), QStringLiteral("Unspecified error"));
    EXPECT_EQ(CZipException(CZipException::ZlibErrno).describe(), QStringLiteral("Unspecified error"));
    EXPECT_EQ(CZipException(CZipException::FileError).describe(),
        QStringLiteral("A file error occurred (Unspecified error)."));
}

// The error number belongs to the moment of construction, while the texts above follow errno at
// the moment of describing.
TEST(ZipException, RecordsTheErrorNumberAndSurvivesCopiesAndThrows)
{
    errno = EACCES;
    const CZipException original(CZipException::BadCrc, QStringLiteral("/tmp/a.zip"));
    // Clearing errno before the copy shows that the copy carries the stored number: reading errno
    // again would give 0, not EACCES.
    errno = 0;
    const CZipException copy = original;
    EXPECT_EQ(copy.m_cause, CZipException::BadCrc);
    EXPECT_EQ(copy.m_fileName, QStringLiteral("/tmp/a.zip"));
    EXPECT_EQ(copy.m_systemError, quint32(EACCES));

    try {
        CZipException::raise(CZipException::BadZipFile, QStringLiteral("name"));
        // Reached only if raise comes back; FAIL then ends the test.
        FAIL() << "raise returned";
    } catch (const CZipException &exception) {
        EXPECT_EQ(exception.m_cause, CZipException::BadZipFile);
        EXPECT_EQ(exception.m_fileName, QStringLiteral("name"));
    }
}

// The limit applies to the finished text, not to each argument. A doubled percent sign gives one
// and uses up no argument.
TEST(ZipException, FormattedTextsAreCutAt7167Characters)
{
    using zip_archive_impl::ZipMessageFormatter;
    EXPECT_EQ(
        ZipMessageFormatter::format(QStringLiteral("%s (%s)."), {QStringLiteral("a"), QStringLiteral("b")}),
        QStringLiteral("a (b)."));
    EXPECT_EQ(ZipMessageFormatter::format(QStringLiteral("100%% %s"), {QStringLiteral("x")}),
        QStringLiteral("100% x"));
    // 7000 characters and the full stop make 7001, below the limit, so nothing is lost.
    const QString fits(7000, u'x');
    EXPECT_EQ(ZipMessageFormatter::format(QStringLiteral("%s."), {fits}), fits + u'.');
    // One character over the limit: the cut falls inside the first argument, so the bracketed
    // second one and the full stop vanish entirely.
    const QString tooLong(7168, u'y');
    const QString cut
        = ZipMessageFormatter::format(QStringLiteral("%s (%s)."), {tooLong, QStringLiteral("z")});
    EXPECT_EQ(cut.size(), 7167);
    EXPECT_EQ(cut, tooLong.left(7167));
}
