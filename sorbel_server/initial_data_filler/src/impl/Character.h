#pragma once

#include <QByteArray>
#include <QString>

namespace initial_data_filler_impl {

// The raw material of one test account: a base user name, a display name and a picture file.
// The default constructor gives the null character (no name, no picture).
class Character
{
public:
    Character() = default;
    Character(const QString &userName, const QString &displayName, const QString &pictureFilePath);

    bool isNull() const { return m_isNull; }
    const QString &userName() const { return m_userName; }
    const QString &displayName() const { return m_displayName; }
    const QString &pictureFilePath() const { return m_pictureFilePath; }

    // The picture file's bytes; empty when it cannot be read (the reason is logged).
    QByteArray readPicture() const;

    friend bool operator==(const Character &a, const Character &b) = default;

private:
    bool m_isNull = true;
    QString m_userName;
    QString m_displayName;
    QString m_pictureFilePath;
};

} // namespace initial_data_filler_impl
