#pragma once

#include <QByteArray>
#include <QString>

// The diagnostic echo switches of one session: voice, screen sharing and video.
class UserSessionDiagnosticSettings
{
public:
    // The null settings: all switches off.
    UserSessionDiagnosticSettings();
    UserSessionDiagnosticSettings(
        bool isVoiceEchoEnabled, bool isScreenSharingEchoEnabled, bool isVideoEchoEnabled);

    // Two or three Bools; a peer that knows only two switches leaves video echo off. Anything
    // else, empty bytes included, is logged and gives the null settings.
    static UserSessionDiagnosticSettings fromByteArray(const QByteArray &data);
    // Three Bools; the null flag is not written.
    QByteArray toByteArray() const;

    QString toString() const;

    bool isNull() const { return m_isNull; }
    bool isVoiceEchoEnabled() const { return m_isVoiceEchoEnabled; }
    bool isScreenSharingEchoEnabled() const { return m_isScreenSharingEchoEnabled; }
    bool isVideoEchoEnabled() const { return m_isVideoEchoEnabled; }

    friend bool operator==(const UserSessionDiagnosticSettings &, const UserSessionDiagnosticSettings &)
        = default;

private:
    bool m_isNull = true;
    bool m_isVoiceEchoEnabled = false;
    bool m_isScreenSharingEchoEnabled = false;
    bool m_isVideoEchoEnabled = false;
};
