#pragma once

#include <QString>

// A password's strength on six levels, rated from an estimate of its entropy in bits. The
// rating only informs; nothing rejects a password for being weak.
class PasswordStrength
{
public:
    enum Value : int {
        Unacceptable = 0,
        VeryWeak = 1,
        Weak = 2,
        Reasonable = 3,
        Strong = 4,
        VeryStrong = 5,
    };

    // The character classes of the estimate; together the 94 printable ASCII characters
    // without the space.
    static const QString digitCharacters;
    static const QString upperCaseCharacters;
    static const QString lowerCaseCharacters;
    static const QString specialCharacters;

    PasswordStrength() = default;

    // 0 .. 5 give that level; any other value is logged and gives Unacceptable.
    static PasswordStrength fromInt(int value);

    int value() const { return m_value; }
    // "Unacceptable", "VeryWeak", ... ("VeryStrong").
    QString name() const;
    // "#rrggbb"; empty for a value outside the table.
    QString colour() const;
    // The display name of the level in the current language.
    QString localizedName() const;

    // VeryWeak below 30 bits, then one level per 15 bits up to VeryStrong from 75 bits on.
    static PasswordStrength rate(const QString &password);
    // log2(pool size ^ length) after runs of equal neighbours are collapsed; the pool is the
    // sum of the sizes of the character classes that occur. Minus infinity when the password
    // holds characters but none of any class.
    static double entropyBits(const QString &password);

    bool operator==(const PasswordStrength &other) const { return m_value == other.m_value; }

private:
    explicit PasswordStrength(int value)
        : m_value(value)
    { }

    int m_value = Unacceptable;
};
