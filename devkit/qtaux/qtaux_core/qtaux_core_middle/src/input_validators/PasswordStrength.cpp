/*
 * Estimates how hard a password is to guess and turns the estimate into a level with a name and a
 * colour. rate calls entropyBits, which collapses runs of equal characters, sums the sizes of the
 * character classes found and takes a logarithm; rate then divides by 15, clamps the number and
 * hands it to fromInt. Since fromInt alone creates a level from a number, a level stays within 0
 * to 5.
 */
#include "input_validators/PasswordStrength.h"

#include <QDebug>

#include <cmath>
#include <limits>

#include "input_validators/impl/ValidatorTexts.h"

const QString PasswordStrength::digitCharacters = QStringLiteral("0123456789");
const QString PasswordStrength::upperCaseCharacters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString PasswordStrength::lowerCaseCharacters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString PasswordStrength::specialCharacters = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

namespace {

// Removes every code unit that equals its right neighbour, so that each run of equal code
// units becomes one.
QString collapseRuns(const QString &password)
{
    QString collapsed;
    collapsed.reserve(password.size());
    for (qsizetype i = 0; i < password.size(); ++i) {
        // Only the last unit of a run is kept: "aaab1" becomes "ab1".
        if (i + 1 < password.size() && password.at(i + 1) == password.at(i)) {
            continue;
        }
        collapsed.append(password.at(i));
    }
    return collapsed;
}

bool sharesAnyCharacter(const QString &text, const QString &characterClass)
{
    return std::any_of(text.cbegin(), text.cend(),
        [&characterClass](QChar c) { return characterClass.contains(c, Qt::CaseSensitive); });
}

} // namespace

PasswordStrength PasswordStrength::fromInt(int value)
{
    if (value < Unacceptable || value > VeryStrong) {
        qCritical() << "Unexpected value:" << value;
        return PasswordStrength(Unacceptable);
    }
    return PasswordStrength(value);
}

QString PasswordStrength::name() const
{
    switch (m_value) {
    case Unacceptable:
        return QStringLiteral("Unacceptable");
    case VeryWeak:
        return QStringLiteral("VeryWeak");
    case Weak:
        return QStringLiteral("Weak");
    case Reasonable:
        return QStringLiteral("Reasonable");
    case Strong:
        return QStringLiteral("Strong");
    case VeryStrong:
        return QStringLiteral("VeryStrong");
    }
    qCritical() << "Unexpected m_value:" << m_value;
    return QString::number(m_value);
}

QString PasswordStrength::colour() const
{
    switch (m_value) {
    case Unacceptable:
        return QStringLiteral("#ff0000");
    case VeryWeak:
        return QStringLiteral("#ff8000");
    case Weak:
        return QStringLiteral("#ffb000");
    case Reasonable:
        return QStringLiteral("#d8d800");
    case Strong:
        return QStringLiteral("#a8f000");
    case VeryStrong:
        return QStringLiteral("#00e000");
    }
    return QString();
}

// An out-of-range value falls back to name, which logs it and returns the number as text.
QString PasswordStrength::localizedName() const
{
    if (m_value < Unacceptable || m_value > VeryStrong) {
        return name();
    }
    return ValidatorTexts::localized(ValidatorTexts::strengthName(m_value));
}

double PasswordStrength::entropyBits(const QString &password)
{
    const QString collapsed = collapseRuns(password);

    int poolSize = 0;
    if (sharesAnyCharacter(collapsed, digitCharacters)) {
        poolSize += digitCharacters.size();
    }
    if (sharesAnyCharacter(collapsed, upperCaseCharacters)) {
        poolSize += upperCaseCharacters.size();
    }
    if (sharesAnyCharacter(collapsed, lowerCaseCharacters)) {
        poolSize += lowerCaseCharacters.size();
    }
    if (sharesAnyCharacter(collapsed, specialCharacters)) {
        poolSize += specialCharacters.size();
    }

    // For "aaab1", collapsed to "ab1", the pool is 10 + 26 = 36 and the result is log2(36^3),
    // about 15.5 bits. An empty password gives pow(0, 0) = 1 and so 0 bits.
    const double pool = poolSize;
    const double length = static_cast<double>(collapsed.size());
    const double combinations = std::pow(pool, length);
    if (std::isinf(combinations)) {
        // Far longer than any password the validator accepts: the power no longer fits a
        // double, but its logarithm does.
        return length * std::log(pool) / std::log(2.0);
    }
    return std::log(combinations) / std::log(2.0);
}

PasswordStrength PasswordStrength::rate(const QString &password)
{
    const double quotient = entropyBits(password) / 15.0;

    int level;
    // Casting a double that is NaN or does not fit an int is undefined behaviour, so those cases
    // are settled before the cast. Minus infinity, from a password with no character of any class,
    // ends up here.
    if (std::isnan(quotient) || quotient <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0) {
        level = std::numeric_limits<int>::min();
    } else if (quotient >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0) {
        // Entropy beyond every scale is the strongest level, not the weakest.
        level = std::numeric_limits<int>::max();
    } else {
        // The fraction is cut off: 47.6 bits give 3.17 and so level 3.
        level = static_cast<int>(quotient);
    }

    if (level > VeryStrong) {
        level = VeryStrong;
    }
    // A result under 15 bits, the empty password's included, is raised to VeryWeak, so rating
    // never yields Unacceptable.
    if (level < VeryWeak) {
        level = VeryWeak;
    }
    return fromInt(level);
}
