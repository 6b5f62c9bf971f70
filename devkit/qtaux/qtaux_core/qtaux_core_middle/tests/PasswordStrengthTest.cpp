/*
 * Pins the entropy estimate for passwords, the levels derived from it and the names and colours of
 * those levels. The estimate is the number of counted characters times log2 of the size of the
 * alphabet in use, and the rating maps that figure to a level. Expected figures are computed here
 * from the same formula, so a change to the character classes or to the collapsing of runs shows
 * as a difference in bits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "input_validators/PasswordInputValidator.h"
#include "input_validators/PasswordStrength.h"
#include "test_support/LogCapture.h"

using namespace Qt::StringLiterals;

TEST(PasswordStrength, RatingVectors)
{
    struct Case
    {
        const char *name;
        QString password;
        // The counted length times log2 of the alphabet, which adds up the classes present: 10
        // digits, 26 letters for each case and 32 special characters. A long run of one character
        // counts once, so "aaaa" gives log2(26), about 4.7.
        double bits;
        int level;
    };
    // What log2 of an empty alphabet gives, for text made only of characters outside the four
    // classes. The empty password is a case apart with 0 bits.
    const double minusInfinity = -std::numeric_limits<double>::infinity();
    // The rows also fence in the limits between the levels: 29.9 bits is level 1 and 32.9 level 2,
    // 37.6 still 2 and 47.0 level 3, 52.4 still 3 and 65.5 level 4, 78.7 level 5.
    const std::vector<Case> cases = {
        {"empty", "", 0.0, 1},
        {"only spaces", "    ", minusInfinity, 1},
        {"only non-ASCII", u"äöü"_s, minusInfinity, 1},
        {"run of four equal letters", "aaaa", std::log2(26.0), 1},
        {"seven different letters", "abcdefg", 7 * std::log2(26.0), 2},
        {"ten different letters", "abcdefghij", 10 * std::log2(26.0), 3},
        {"ten digits", "0123456789", 10 * std::log2(10.0), 2},
        {"nine digits", "012345678", 9 * std::log2(10.0), 1},
        {"eight of all classes", "aB3$cD4%", 8 * std::log2(94.0), 3},
        {"ten of all classes", "aB3$cD4%eF", 10 * std::log2(94.0), 4},
        {"twelve of all classes", "aB3$cD4%eF5&", 12 * std::log2(94.0), 5},
        {"alternating letters are no run", "abababab", 8 * std::log2(26.0), 2},
        {"runs inside collapse", "aaabbbcccdddeeefffggg", 7 * std::log2(26.0), 2},
        {"space counts in the length only", "a b", 3 * std::log2(26.0), 1},
        {"every special character", PasswordStrength::specialCharacters, 32 * std::log2(32.0), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double bits = PasswordStrength::entropyBits(c.password);
        // The difference of two equal infinities is not a number, so they are compared exactly and
        // not within a tolerance.
        if (std::isinf(c.bits)) {
            EXPECT_EQ(bits, c.bits);
        } else {
            EXPECT_NEAR(bits, c.bits, 1e-9);
        }
        EXPECT_EQ(PasswordStrength::rate(c.password).value(), c.level);
    }
    // The documented approximate figures.
    EXPECT_NEAR(PasswordStrength::entropyBits("abcdefg"), 32.9, 0.05);
    EXPECT_NEAR(PasswordStrength::entropyBits("aB3$cD4%"), 52.4, 0.05);
    EXPECT_NEAR(PasswordStrength::entropyBits("aB3$cD4%eF5&"), 78.7, 0.05);
}

TEST(PasswordStrength, CharacterClassesCoverPrintableAscii)
{
    // Together 10 + 26 + 26 + 32 = 94 characters, as many as there are codes from 33 to 126. With
    // that total, finding each code exactly once rules out gaps, duplicates and strangers.
    const QString all = PasswordStrength::digitCharacters + PasswordStrength::upperCaseCharacters
        + PasswordStrength::lowerCaseCharacters + PasswordStrength::specialCharacters;
    EXPECT_EQ(PasswordStrength::specialCharacters.size(), 32);
    ASSERT_EQ(all.size(), 94);
    for (char16_t c = 33; c <= 126; ++c) {
        EXPECT_EQ(all.count(QChar(c)), 1) << int(c);
    }
}

TEST(PasswordStrength, OverlongInputRatesAtTheTopLevel)
{
    // Far beyond the validator's 128 characters the power overflows a double; the rating must
    // still be the strongest level, not the weakest.
    QString longPassword;
    // Steps through the 94 characters from '!' to '~' and starts again, so neighbours always
    // differ and no run collapses. All 2000 count, about 13109 bits, while a double ends near 2 to
    // the power 1024.
    for (int i = 0; i < 2000; ++i) {
        longPassword += QChar(u'!' + (i % 94));
    }
    const double bits = PasswordStrength::entropyBits(longPassword);
    EXPECT_TRUE(std::isfinite(bits));
    EXPECT_NEAR(bits, 2000 * std::log2(94.0), 1e-6);
    EXPECT_EQ(PasswordStrength::rate(longPassword).value(), PasswordStrength::VeryStrong);
    // Long runs still collapse first: this is "a1".
    EXPECT_EQ(PasswordStrength::rate(QString(2000, u'a') + QString(2000, u'1')).value(),
        PasswordStrength::VeryWeak);
}

TEST(PasswordStrength, LevelsHaveNamesAndColours)
{
    // The name is a fixed identifier, while the display name is text for the user and may differ:
    // "Reasonable" is shown as "Moderate".
    struct Level
    {
        QString name;
        QString colour;
        QString displayName;
    };
    const std::vector<Level> levels = {
        {"Unacceptable", "#ff0000", "Unacceptably weak"},
        {"VeryWeak", "#ff8000", "Very weak"},
        {"Weak", "#ffb000", "Weak"},
        {"Reasonable", "#d8d800", "Moderate"},
        {"Strong", "#a8f000", "Strong"},
        {"VeryStrong", "#00e000", "Very strong"},
    };
    // Created before the lookups, to show that values inside the table log nothing.
    test_support::LogCapture capture;
    for (int value = 0; value < 6; ++value) {
        SCOPED_TRACE(value);
        const PasswordStrength strength = PasswordStrength::fromInt(value);
        EXPECT_EQ(strength.value(), value);
        EXPECT_EQ(strength.name(), levels[value].name);
        EXPECT_EQ(strength.colour(), levels[value].colour);
        EXPECT_EQ(strength.localizedName(), levels[value].displayName);
    }
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(PasswordStrength, FromIntOutsideTheTableLogsAndGivesUnacceptable)
{
    // The values next to either end of the table, which runs from 0 to 5. A new capture in each
    // round keeps the message for 6 from being searched in the round for -1.
    for (int value : {6, -1}) {
        test_support::LogCapture capture;
        EXPECT_EQ(PasswordStrength::fromInt(value).value(), PasswordStrength::Unacceptable);
        EXPECT_TRUE(capture.contains(QtCriticalMsg, QStringLiteral("Unexpected value: %1").arg(value)));
    }
}
