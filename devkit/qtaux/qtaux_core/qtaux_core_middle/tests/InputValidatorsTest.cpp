/*
 * Feeds tables of inputs to five input validators and compares the complete result: verdict,
 * returned text, message and colour. Most tables go through one helper that takes the validator by
 * its abstract base, so a new row needs no new checking code. Rows sit at the limits of the rules
 * and also pin which error is reported when an input breaks several. The expected texts are
 * English, so the process-wide language has to resolve to English while these tests run.
 */
#include <gtest/gtest.h>

#include <QScopedValueRollback>

#include "input_validators/EmailAddressInputValidator.h"
#include "input_validators/HostNameInputValidator.h"
#include "input_validators/PasswordInputValidator.h"
#include "input_validators/PortNumberInputValidator.h"
#include "input_validators/UserNameInputValidator.h"

using namespace Qt::StringLiterals;

namespace {

const QString red = QStringLiteral("#ff0000");

// One table row: an input and what the validator must answer. Rows are filled by position, so the
// order of the fields matters and a new field belongs at the end with a default.
struct ValidationCase
{
    const char *name;
    QString input;
    bool isValid;
    // The input as the validator hands it back, which may be lower-cased or stripped of characters
    // even when the verdict is invalid.
    QString text;
    QString message;
    // Red is expected for invalid input and also for valid input of validators that rate nothing;
    // only passwords checked for strength name another colour.
    QString colour = red;
};

// Uses only non-fatal checks, so one wrong field hides neither the other fields nor the later
// rows. Callers may pass a temporary validator, as it lives until the call has returned and no
// reference to it is kept here.
void expectCases(const AbstractInputValidator &validator, const std::vector<ValidationCase> &cases)
{
    for (const ValidationCase &c : cases) {
        // Adds the row's name to a failure message, since the line number is the same for all
        // rows.
        SCOPED_TRACE(c.name);
        const InputValidationResult result = validator.validate(c.input);
        EXPECT_EQ(result.isValid(), c.isValid);
        EXPECT_EQ(result.text(), c.text);
        EXPECT_EQ(result.message(), c.message);
        EXPECT_EQ(result.colour(), c.colour);
    }
}

QString repeated(char c, int count)
{
    return QString(count, QChar::fromLatin1(c));
}

} // namespace

TEST(InputValidators, UserNameCases)
{
    // The characters '!' and '~' are the two ends of printable ASCII without the space. Together
    // with 126 letters they make 128, the longest name accepted.
    const QString printable128 = QString::fromLatin1("!~") + repeated('Z', 126);
    const QString ascii = QStringLiteral("Use ASCII printable characters only");
    // The returned text is lower-cased and loses the characters that are not allowed, but the
    // verdict stays invalid: "John Doe" gives "johndoe" together with an error. A name of 129
    // characters comes back whole, not cut to the limit.
    expectCases(UserNameInputValidator(),
        {
            {"empty", "", false, "", "Must be at least 1 characters"},
            {"129 characters", repeated('a', 129), false, repeated('a', 129),
                "Must be max 128 characters long"},
            {"128 printable characters", printable128, true, printable128.toLower(), ""},
            {"capitals", "John.Doe", true, "john.doe", ""},
            {"space", "John Doe", false, "johndoe", ascii},
            {"two non-ASCII letters, message once", u"jörgé"_s, false, "jrg", ascii},
            {"control character and DEL", QStringLiteral("a\tb\x7f"), false, "ab", ascii},
        });
}

TEST(InputValidators, PasswordCases)
{
    const QString latin = QStringLiteral("Use Latin letters, numbers, and special characters");
    // Unlike a user name, a password comes back exactly as typed, so "ab cd" keeps its space
    // although it is rejected. A valid password carries its strength as message and colour. Length
    // alone does not help: 128 equal letters pass the length check but count as a single run and
    // rate as very weak.
    expectCases(PasswordInputValidator(PasswordInputValidator::StrengthCheck::On),
        {
            {"empty", "", false, "", "Must be at least 1 characters"},
            {"129 characters", repeated('x', 129), false, repeated('x', 129),
                "Must be max 128 characters long"},
            {"space", "ab cd", false, "ab cd", latin},
            {"non-ASCII", u"pässword"_s, false, u"pässword"_s, latin},
            {"three lower-case letters", "abc", true, "abc", "Strength: Very weak", "#ff8000"},
            {"seven lower-case letters", "abcdefg", true, "abcdefg", "Strength: Weak", "#ffb000"},
            {"ten lower-case letters", "abcdefghij", true, "abcdefghij", "Strength: Moderate", "#d8d800"},
            {"ten of all classes", "aB3$cD4%eF", true, "aB3$cD4%eF", "Strength: Strong", "#a8f000"},
            {"twelve of all classes", "aB3$cD4%eF5&", true, "aB3$cD4%eF5&", "Strength: Very strong",
                "#00e000"},
            {"128 characters", repeated('a', 128), true, repeated('a', 128), "Strength: Very weak",
                "#ff8000"},
        });

    // Without the strength check only the length counts.
    expectCases(PasswordInputValidator(false, nullptr),
        {
            {"space", "ab cd", true, "ab cd", ""},
            {"empty", "", false, "", "Must be at least 1 characters"},
            {"129 characters", repeated('x', 129), false, repeated('x', 129),
                "Must be max 128 characters long"},
        });
}

TEST(InputValidators, HostNameCases)
{
    const QString other = QStringLiteral("Use only letters, numbers, dashes and dots in the host name");
    const QString dots = QStringLiteral("Multiple consecutive dots are not allowed in the host name");
    const QString leading = QStringLiteral("Dots at the beginning of the host name are not allowed");
    const QString trailing = QStringLiteral("Dots at the end of the host name are not allowed");
    // Several rows pin the order of the checks. In "_.a." the underscore is dropped, which leaves
    // ".a." with a dot at both ends, yet the character error is the one reported; a lone "."
    // reports the leading dot, not the trailing one. Consecutive dots shrink to one in the
    // returned text, while leading and trailing dots stay. The character U+1D400 takes two UTF-16
    // units, and both have to go.
    expectCases(HostNameInputValidator(),
        {
            {"empty", "", false, "", "Must be at least 1 characters"},
            {"254 characters", repeated('a', 254), false, repeated('a', 254),
                "Must be max 253 characters long"},
            {"253 characters", repeated('a', 253), true, repeated('a', 253), ""},
            {"capitals", "Mail.Example-1.COM", true, "mail.example-1.com", ""},
            {"two dots", "a..b", false, "a.b", dots},
            {"three dots", "a...b", false, "a.b", dots},
            {"leading dot", ".example.com", false, ".example.com", leading},
            {"trailing dot", "example.com.", false, "example.com.", trailing},
            {"single dot", ".", false, ".", leading},
            {"walk error before dot errors", "_.a.", false, ".a.", other},
            {"underscore", "my_host", false, "myhost", other},
            {"space", "my host", false, "myhost", other},
            {"IPv6 literal", "FE80::1", true, "fe80::1", ""},
            {"IPv4 literal", "192.168.0.1", true, "192.168.0.1", ""},
            {"Cyrillic", u"ПРИМЕР.рф"_s, true, u"пример.рф"_s, ""},
            {"Arabic-Indic digits", u"a٣"_s, true, u"a٣"_s, ""},
            {"outside the basic plane", u"a\U0001D400b"_s, false, "ab", other},
            {"non-ASCII symbol", u"a©b"_s, false, "ab", other},
        });
}

TEST(InputValidators, PortNumberCases)
{
    const QString range = QStringLiteral("The port number must be between 1 and 65535");
    const QString numbers = QStringLiteral("Use numbers only");
    // Filtering does not repair the verdict: "80a80" becomes 8080, which is in range, but the
    // letter still makes it invalid. The first error wins: "ab" is left empty and reports the
    // letters, and "123456" reports its length, not its range. Leading zeros count towards the
    // five characters and are kept, so "00443" passes. Arabic-Indic digits are not removed as
    // letters are, but fail the range check.
    expectCases(PortNumberInputValidator(),
        {
            {"empty", "", false, "", "Must be at least 1 characters"},
            {"zero", "0", false, "0", range},
            {"65536", "65536", false, "65536", range},
            {"65535", "65535", true, "65535", ""},
            {"1", "1", true, "1", ""},
            {"letter among digits", "80a80", false, "8080", numbers},
            {"only letters, first error wins", "ab", false, "", numbers},
            {"six digits", "123456", false, "123456", "Must be max 5 characters long"},
            {"leading zeros", "00443", true, "00443", ""},
            {"Arabic-Indic digits", u"٤٤٣"_s, false, u"٤٤٣"_s, range},
            {"sign", "+80", false, "80", numbers},
        });
}

TEST(InputValidators, EmailAddressCases)
{
    const QString invalid = QStringLiteral("Invalid email address format");
    // 290 letters and the 12 characters from the at sign on make 302, and this address is expected
    // to pass.
    const QString longAddress = repeated('a', 290) + QStringLiteral("@example.com");
    expectCases(EmailAddressInputValidator(),
        {
            {"empty", "", false, "", invalid},
            {"shortest", "a@b.cc", true, "a@b.cc", ""},
            {"one-letter top-level label", "a@b.c", false, "a@b.c", invalid},
            {"dots and plus", "John.Doe+tag@Mail.Example.com", true, "John.Doe+tag@Mail.Example.com", ""},
            {"two dots before the at sign", "a..b@example.com", false, "a..b@example.com", invalid},
            {"label starting with hyphen", "a@-ex.com", false, "a@-ex.com", invalid},
            {"label ending with hyphen", "a@ex-.com", false, "a@ex-.com", invalid},
            {"run of hyphens inside a label", "a@ex--ample.com", true, "a@ex--ample.com", ""},
            {"300 characters", longAddress, true, longAddress, ""},
            {"digit in top-level label", "a@b.c1", false, "a@b.c1", invalid},
            {"no at sign", "example.com", false, "example.com", invalid},
            {"two at signs", "a@b@example.com", false, "a@b@example.com", invalid},
            {"non-ASCII", u"jörg@example.com"_s, false, u"jörg@example.com"_s, invalid},
        });
}

TEST(InputValidators, EmailAddressRejectsLineBreaksAndBlanks)
{
    // Addresses go into mail commands and headers: no line break may pass, wherever it is.
    const EmailAddressInputValidator validator;
    for (const QString &address :
        {QStringLiteral("a@b.cc\n"), QStringLiteral("a@b.cc\r\n"), QStringLiteral("a@b.cc\r"),
            QStringLiteral("\na@b.cc"), QStringLiteral("a@b.cc\nRCPT TO:<x@y.zz>"), QStringLiteral(" a@b.cc"),
            QStringLiteral("a@b.cc ")}) {
        SCOPED_TRACE(address.toStdString());
        const InputValidationResult result = validator.validate(address);
        EXPECT_FALSE(result.isValid());
        EXPECT_EQ(result.text(), address);
        EXPECT_EQ(result.message(), "Invalid email address format");
    }
}

TEST(InputValidators, DescriptionsNameTheirBounds)
{
    EXPECT_EQ(UserNameInputValidator().description(),
        "The username must be unique, 1 to 128 characters long, and contain only printable ASCII characters");
    EXPECT_EQ(PasswordInputValidator(true, nullptr).description(),
        "Password must be between 1 and 128 characters long. It should contain a mix of upper and lower "
        "case Latin letters, numbers, and special characters.");
    EXPECT_EQ(HostNameInputValidator().description(), "Field must be between 1 and 253 characters long");
    EXPECT_EQ(PortNumberInputValidator().description(), "Field must be between 1 and 5 characters long");
    EXPECT_EQ(EmailAddressInputValidator().description(), "Field must be between 1 and 253 characters long");
}

TEST(InputValidators, ValidatorsBelongToTheirParent)
{
    // A QPointer turns null when its object is destroyed, so it can be asked after the parent is
    // gone, when a plain pointer would dangle.
    QPointer<AbstractInputValidator> child;
    {
        QObject parent;
        child = new HostNameInputValidator(&parent);
        EXPECT_TRUE(child->validate("example.com").isValid());
    }
    EXPECT_TRUE(child.isNull());
}
