#pragma once

#include <QByteArray>
#include <QString>

// Whether users may register themselves and whether their e-mail address must be verified.
class UserSelfRegistrationOptions
{
public:
    // The null object: both flags false.
    UserSelfRegistrationOptions();
    UserSelfRegistrationOptions(bool isUserSelfRegistrationEnabled, bool isEmailVerificationRequired);

    // Self-registration off, e-mail verification off.
    static const UserSelfRegistrationOptions &defaultOptions();

    // Unreadable input, empty bytes included, is logged and gives the null object.
    static UserSelfRegistrationOptions fromByteArray(const QByteArray &data);
    // Two Bools, written for the null object too.
    QByteArray toByteArray() const;

    QString toString() const;

    bool isNull() const { return m_isNull; }
    bool isUserSelfRegistrationEnabled() const { return m_isUserSelfRegistrationEnabled; }
    bool isEmailVerificationRequired() const { return m_isEmailVerificationRequired; }

    friend bool operator==(const UserSelfRegistrationOptions &, const UserSelfRegistrationOptions &)
        = default;

private:
    bool m_isNull = true;
    bool m_isUserSelfRegistrationEnabled = false;
    bool m_isEmailVerificationRequired = false;
};
