#pragma once

#include <QString>

// Splits a path into prefix, drive, folder, title and extension and puts the pieces back
// together. Both "\" and "/" separate folders; the drive is a letter and a colon; the
// prefixes "\\", "\\?\" and "\\?\unc\" (any letter case) are kept apart.
class CZipPathComponent
{
public:
    CZipPathComponent() = default;
    explicit CZipPathComponent(const QString &path);
    virtual ~CZipPathComponent() = default;

    void setFullPath(const QString &path);
    // Stores the text as the extension after removing its leading dots.
    void replaceExtension(const QString &extension);

    QString extension() const { return m_extension; }
    QString drive() const { return m_drive; }
    QString folder() const { return m_folder; }
    QString fileTitle() const { return m_fileTitle; }
    QString prefix() const { return m_prefix; }

    // The title, then "." and the extension when there is one.
    QString nameWithExtension() const;
    // Prefix, drive, "\" when there are both a drive and a folder, folder.
    QString folderPath() const;
    // The folder path, then "\" and the name ("." first when there is no folder path).
    QString fullPath() const;
    // The path as given, with the current title and extension in place of the original
    // ones: the folder part keeps its own separators, so a path of this platform stays one.
    QString nativePath() const;

private:
    QString m_folder;
    QString m_fileTitle;
    QString m_extension;
    QString m_drive;
    QString m_prefix;
    QString m_directoryAsWritten;
};
