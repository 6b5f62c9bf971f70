/*
 * Cuts a path into pieces, taking prefix and drive from the left and the name from the right, and
 * joins them again on request. One form is rebuilt with backslashes, the other reuses the
 * directory text as it was written. Both take the name from the stored title and extension, so a
 * replaced extension shows in either.
 */
#include "CZipPathComponent.h"

namespace {

constexpr char16_t ZipPathLongUncPrefix[] = u"\\\\?\\unc\\";
constexpr qsizetype ZipPathLongUncPrefixLength = 8;

bool isZipPathSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

} // namespace

CZipPathComponent::CZipPathComponent(const QString &path)
{
    setFullPath(path);
}

void CZipPathComponent::setFullPath(const QString &path)
{
    qsizetype matched = 0;
    const qsizetype limit = qMin(path.size(), ZipPathLongUncPrefixLength);
    while (matched < limit && path.at(matched).toLower() == QChar(ZipPathLongUncPrefix[matched]))
        ++matched;
    QString rest = path;
    m_prefix.clear();
    // Only these match lengths are complete prefixes; any other count leaves the prefix empty and
    // the path whole.
    if (matched == 2 || matched == 4 || matched == 8) {
        m_prefix = path.left(matched);
        rest = path.mid(matched);
    }

    // Drive: the first two characters when the second is a colon.
    QString drive;
    if (rest.size() >= 2 && rest.at(1) == u':') {
        drive = rest.left(2);
        rest = rest.mid(2);
    }
    // Directory: up to and including the last separator; extension: from the last dot
    // after it.
    qsizetype lastSeparator = -1;
    for (qsizetype i = rest.size() - 1; i >= 0; --i) {
        if (isZipPathSeparator(rest.at(i))) {
            lastSeparator = i;
            break;
        }
    }
    const QString directory = rest.left(lastSeparator + 1);
    const QString name = rest.mid(lastSeparator + 1);
    // The last dot decides: "a.tar.gz" splits into "a.tar" and "gz", and ".profile" has an empty
    // title.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString title = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);

    m_drive = drive;
    // Saved before the trimming below, so that nativePath() can return the original separators.
    m_directoryAsWritten = m_prefix + drive + directory;
    qsizetype begin = 0;
    qsizetype end = directory.size();
    while (begin < end && directory.at(begin) == u'\\')
        ++begin;
    while (end > begin && directory.at(end - 1) == u'\\')
        --end;
    m_folder = directory.mid(begin, end - begin);
    replaceExtension(extension);
    m_fileTitle = title;
}

// ".zip" and "zip" store the same text, and a lone "." stores an empty extension, which
// nameWithExtension() then omits.
void CZipPathComponent::replaceExtension(const QString &extension)
{
    qsizetype begin = 0;
    while (begin < extension.size() && extension.at(begin) == u'.')
        ++begin;
    m_extension = extension.mid(begin);
}

QString CZipPathComponent::nameWithExtension() const
{
    if (m_extension.isEmpty())
        return m_fileTitle;
    return m_fileTitle + u'.' + m_extension;
}

QString CZipPathComponent::folderPath() const
{
    QString path = m_prefix + m_drive;
    if (!m_drive.isEmpty() && !m_folder.isEmpty())
        path += u'\\';
    return path + m_folder;
}

QString CZipPathComponent::fullPath() const
{
    QString path = folderPath();
    const QString name = nameWithExtension();
    if (!name.isEmpty()) {
        // A bare "a.txt" becomes ".\a.txt", since a leading backslash alone would point at the
        // root.
        if (path.isEmpty())
            path += u'.';
        path += u'\\' + name;
    }
    return path;
}

QString CZipPathComponent::nativePath() const
{
    return m_directoryAsWritten + nameWithExtension();
}
