#pragma once

#include <QString>

// A four-part version number: major, minor, patch, build.
class Version
{
public:
    // The null version, 0.0.0.0.
    Version() = default;
    Version(int majorVersion, int minorVersion, int patchVersion, int buildVersion);

    // Up to four base-10 numbers separated by "."; missing parts are 0. Anything else is
    // logged and gives the null version.
    static Version fromString(const QString &text);

    // The four numbers joined with "." (0.0.0.0 for the null version).
    QString toString() const;
    QString toStringWithoutBuild() const;

    bool isNull() const { return m_isNull; }
    int majorVersion() const { return m_major; }
    int minorVersion() const { return m_minor; }
    int patchVersion() const { return m_patch; }
    int buildVersion() const { return m_build; }

    friend bool operator==(const Version &, const Version &) = default;

private:
    bool m_isNull = true;
    int m_major = 0;
    int m_minor = 0;
    int m_patch = 0;
    int m_build = 0;
};
