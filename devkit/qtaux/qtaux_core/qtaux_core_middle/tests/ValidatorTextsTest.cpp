/*
 * Checks the translated texts of the validators on two levels: the raw tables for completeness,
 * and the messages that come out of the validators once a language is set. The language is one
 * process-wide value, so tests that change it do so through a scope object, and they must not run
 * beside other tests in the same process that expect a fixed language. Expected texts are written
 * out in full, so a changed wording, limit or punctuation mark in a covered text fails here. A
 * language number outside the tables has to give English.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "input_validators/EmailAddressInputValidator.h"
#include "input_validators/HostNameInputValidator.h"
#include "input_validators/PasswordInputValidator.h"
#include "input_validators/PasswordStrength.h"
#include "input_validators/PortNumberInputValidator.h"
#include "input_validators/UserNameInputValidator.h"
#include "input_validators/impl/ValidatorTexts.h"
#include "prime/LanguageUtil.h"
#include "prime/TextLanguage.h"

using namespace Qt::StringLiterals;

namespace {

// Sets the process-wide language for one test and restores it afterwards.
class LanguageScope
{
public:
    // The old value is taken in the initializer list, before the body overwrites it.
    explicit LanguageScope(int language)
        : m_saved(LanguageUtil::currentLanguage.load())
    {
        LanguageUtil::currentLanguage = language;
    }
    // Restoring in the destructor also covers a test that leaves early through a fatal check.
    ~LanguageScope() { LanguageUtil::currentLanguage = m_saved; }

private:
    int m_saved;
};

// Pairs each table with a name for the failure trace. The level names are one table per level, so
// they are added six times under the same name, for levels 0 to 5; a new text table has to be
// listed here to be checked.
std::vector<std::pair<const char *, QMap<int, QString>>> allTables()
{
    std::vector<std::pair<const char *, QMap<int, QString>>> tables = {
        {"lengthHint", ValidatorTexts::lengthHint()},
        {"tooShort", ValidatorTexts::tooShort()},
        {"tooLong", ValidatorTexts::tooLong()},
        {"userNameHint", ValidatorTexts::userNameHint()},
        {"userNameCharacters", ValidatorTexts::userNameCharacters()},
        {"passwordHint", ValidatorTexts::passwordHint()},
        {"passwordCharacters", ValidatorTexts::passwordCharacters()},
        {"strengthLabel", ValidatorTexts::strengthLabel()},
        {"hostNameLeadingDot", ValidatorTexts::hostNameLeadingDot()},
        {"hostNameTrailingDot", ValidatorTexts::hostNameTrailingDot()},
        {"hostNameConsecutiveDots", ValidatorTexts::hostNameConsecutiveDots()},
        {"hostNameCharacters", ValidatorTexts::hostNameCharacters()},
        {"portNumberCharacters", ValidatorTexts::portNumberCharacters()},
        {"portNumberRange", ValidatorTexts::portNumberRange()},
        {"emailAddressFormat", ValidatorTexts::emailAddressFormat()},
    };
    for (int level = 0; level < 6; ++level) {
        tables.emplace_back("strengthName", ValidatorTexts::strengthName(level));
    }
    return tables;
}

// Lists the markers such as %1 in a text, repeats included, so a marker used twice in one language
// has to be used twice in the others. The pattern takes a single digit.
QStringList placeholders(const QString &text)
{
    QStringList found;
    for (const QRegularExpressionMatch &match :
        QRegularExpression(QStringLiteral("%\\d")).globalMatch(text)) {
        found.append(match.captured());
    }
    // Sorted because a translation may need another word order: "%2 ... %1" has to equal "%1 ...
    // %2".
    found.sort();
    return found;
}

} // namespace

TEST(ValidatorTexts, EveryTableHasTenLanguagesWithTheEnglishPlaceholders)
{
    for (const auto &[name, table] : allTables()) {
        SCOPED_TRACE(name);
        // QMap returns its keys in ascending order, so this demands exactly the languages 0 to 9:
        // a missing one fails as well as an extra one. The check is fatal, so the tables after a
        // failing one are not looked at.
        ASSERT_EQ(table.keys(), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            EXPECT_FALSE(it.value().isEmpty()) << it.key();
            // A translation without %1 would lose the number that is filled in there, and one with
            // an extra marker would show it to the user.
            EXPECT_EQ(placeholders(it.value()), placeholders(table.value(TextLanguage::English))) << it.key();
        }
    }
    // The levels end at 5; the next one gives an empty table, not an error.
    EXPECT_TRUE(ValidatorTexts::strengthName(6).isEmpty());
}

TEST(ValidatorTexts, ValidatorsSpeakTheCurrentLanguage)
{
    // One language with the texts expected from three validators. The strings are the finished
    // ones, with the limits already filled in.
    struct Case
    {
        int language;
        QString tooShort;
        QString userNameHint;
        QString emailAddress;
        // Joined from two tables, the label and the level name: "Strength: " and "Very weak".
        QString strengthLine;
    };
    // The exact UTF-8 texts, typographic characters included.
    const std::vector<Case> cases = {
        {TextLanguage::German, "Muss mindestens 1 Zeichen enthalten",
            "Der Benutzername muss eindeutig sein, 1 bis 128 Zeichen lang und darf nur druckbare "
            "ASCII-Zeichen "
            "enthalten",
            u"Ungültiges E-Mail-Format"_s, u"Stärke: Sehr schwach"_s},
        {TextLanguage::English, "Must be at least 1 characters",
            "The username must be unique, 1 to 128 characters long, and contain only printable ASCII "
            "characters",
            "Invalid email address format", "Strength: Very weak"},
        {TextLanguage::Spanish, "Debe tener al menos 1 caracteres",
            u"El nombre de usuario debe ser único, tener entre 1 y 128 caracteres y contener solo caracteres "
            u"ASCII "
            u"imprimibles"_s,
            u"Formato de correo electrónico no válido"_s, u"Robustez: Muy débil"_s},
        {TextLanguage::French, u"Doit contenir au moins 1 caractères"_s,
            u"Le nom d’utilisateur doit être unique, comporter entre 1 et 128 caractères et ne contenir que "
            u"des "
            u"caractères ASCII imprimables"_s,
            u"Format d’adresse e-mail invalide"_s, u"Solidité: Très faible"_s},
        {TextLanguage::Hungarian, u"Legalább 1 karakterből kell állnia"_s,
            u"A felhasználónévnek egyedinek kell lennie, 1–128 karakter hosszúságú, és csak nyomtatható "
            u"ASCII "
            u"karaktereket tartalmazhat"_s,
            u"Érvénytelen e-mail cím formátum"_s, u"Erősség: Nagyon gyenge"_s},
        {TextLanguage::Romanian, u"Trebuie să aibă cel puțin 1 caractere"_s,
            u"Numele de utilizator trebuie să fie unic, să aibă între 1 și 128 de caractere și să conțină "
            u"doar "
            u"caractere ASCII imprimabile"_s,
            u"Format de adresă de e-mail invalid"_s, u"Tăria: Foarte slabă"_s},
        {TextLanguage::Russian, u"Должно быть не менее 1 символов"_s,
            u"Имя пользователя должно быть уникальным, длиной от 1 до 128 символов и содержать только "
            u"печатные "
            u"символы ASCII"_s,
            u"Неверный формат адреса электронной почты"_s, u"Надежность: Очень слабая"_s},
        {TextLanguage::Turkish, u"En az 1 karakter olmalıdır"_s,
            u"Kullanıcı adı benzersiz olmalı, 1–128 karakter uzunluğunda olmalı ve yalnızca yazdırılabilir "
            u"ASCII "
            u"karakterleri içermelidir"_s,
            u"Geçersiz e-posta adresi formatı"_s, u"Güç: Çok zayıf"_s},
        {TextLanguage::Ukrainian, u"Має бути не менше 1 символів"_s,
            u"Ім’я користувача має бути унікальним, довжиною від 1 до 128 символів і містити лише друковані "
            u"ASCII-символи"_s,
            u"Неправильний формат адреси електронної пошти"_s, u"Надійність: Дуже слабка"_s},
        {TextLanguage::Chinese, u"必须至少包含1个字符"_s,
            u"用户名必须唯一，长度为 1 到 128 个字符，并且只能包含可打印的 ASCII 字符"_s,
            u"无效的电子邮件地址格式"_s, u"强度: 非常弱"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Made anew in each round and destroyed at its end, so the language is back to the saved
        // one before the next round sets its own.
        const LanguageScope scope(c.language);
        // The validators are created after the language is set. These checks therefore do not show
        // what an existing validator does when the language changes.
        EXPECT_EQ(UserNameInputValidator().validate("").message(), c.tooShort);
        EXPECT_EQ(UserNameInputValidator().description(), c.userNameHint);
        // Without an at sign "x" cannot be an address, so it gives the format message.
        EXPECT_EQ(EmailAddressInputValidator().validate("x").message(), c.emailAddress);
        // Three lower-case letters give 3 * log2(26), about 14.1 bits, which is level 1.
        const InputValidationResult strength = PasswordInputValidator(true, nullptr).validate("abc");
        EXPECT_EQ(strength.message(), c.strengthLine);
        // The colour belongs to the level and stays the same in all the languages.
        EXPECT_EQ(strength.colour(), "#ff8000");
    }
}

TEST(ValidatorTexts, OtherMessagesInOneLanguage)
{
    const LanguageScope scope(TextLanguage::Chinese);
    // The inputs in this test are picked to reach one message each: here six digits exceed the
    // limit of five, next 0 is below the range, then a letter stands among the digits.
    EXPECT_EQ(PortNumberInputValidator().validate("123456").message(), u"最多包含5个字符"_s);
    EXPECT_EQ(PortNumberInputValidator().validate("0").message(), u"端口号必须在 1 到 65535 之间"_s);
    EXPECT_EQ(PortNumberInputValidator().validate("a1").message(), u"仅使用数字"_s);
    // The three dot messages are close in wording, so each has its own input: a double dot, a
    // leading one and a trailing one.
    EXPECT_EQ(HostNameInputValidator().validate("a..b").message(), u"主机名中不允许出现多个连续的点"_s);
    EXPECT_EQ(HostNameInputValidator().validate(".a").message(), u"主机名开头不允许使用点"_s);
    EXPECT_EQ(HostNameInputValidator().validate("a.").message(), u"主机名末尾不允许使用点"_s);
    EXPECT_EQ(
        HostNameInputValidator().validate("a_b").message(), u"主机名中只能使用字母、数字、连字符和点"_s);
    // The general length hint, with this validator's own limits of 1 and 253 filled in.
    EXPECT_EQ(HostNameInputValidator().description(), u"字段长度必须介于 1 到 253 个字符之间"_s);
    EXPECT_EQ(UserNameInputValidator().validate("a b").message(), u"仅使用可打印的 ASCII 字符"_s);
    EXPECT_EQ(
        PasswordInputValidator(true, nullptr).validate("a b").message(), u"使用拉丁字母、数字和特殊字符"_s);
    EXPECT_EQ(PasswordInputValidator(true, nullptr).description(),
        u"密码长度必须为 1 到 128 个字符。应包含大小写拉丁字母、数字和特殊字符的组合。"_s);
    // Level 5 is the top one. The name is looked up without a validator, directly from the
    // strength value.
    EXPECT_EQ(PasswordStrength::fromInt(5).localizedName(), u"非常强"_s);
}

TEST(ValidatorTexts, StrengthNamesInEveryLanguage)
{
    // For each language the names of levels 0 to 5, in that order; a list needs all six entries,
    // because it is read by index. In several languages the adjectives agree with the noun of the
    // label, as in "Надежность: Очень слабая", so a new label may call for new level names.
    const QMap<int, QStringList> names = {
        {TextLanguage::German,
            {"Unakzeptabel schwach", "Sehr schwach", "Schwach", "Mittel", "Stark", "Sehr stark"}},
        {TextLanguage::English,
            {"Unacceptably weak", "Very weak", "Weak", "Moderate", "Strong", "Very strong"}},
        {TextLanguage::Spanish,
            {u"Inaceptablemente débil"_s, u"Muy débil"_s, u"Débil"_s, "Media", "Fuerte", "Muy fuerte"}},
        {TextLanguage::French,
            {"Faible inacceptable", u"Très faible"_s, "Faible", "Moyenne", "Forte", u"Très forte"_s}},
        {TextLanguage::Hungarian,
            {"Elfogadhatatlanul gyenge", "Nagyon gyenge", "Gyenge", u"Közepes"_s, u"Erős"_s,
                u"Nagyon erős"_s}},
        {TextLanguage::Romanian,
            {u"Inacceptabil de slabă"_s, u"Foarte slabă"_s, u"Slabă"_s, "Medie", u"Puternică"_s,
                u"Foarte puternică"_s}},
        {TextLanguage::Russian,
            {u"Неприемлемо слабая"_s, u"Очень слабая"_s, u"Слабая"_s, u"Средняя"_s, u"Сильная"_s,
                u"Очень сильная"_s}},
        {TextLanguage::Turkish,
            {u"Kabul edilemez derecede zayıf"_s, u"Çok zayıf"_s, u"Zayıf"_s, "Orta", u"Güçlü"_s,
                u"Çok güçlü"_s}},
        {TextLanguage::Ukrainian,
            {u"Неприйнятно слабка"_s, u"Дуже слабка"_s, u"Слабка"_s, u"Середня"_s, u"Сильна"_s,
                u"Дуже сильна"_s}},
        {TextLanguage::Chinese, {u"弱到无法接受"_s, u"非常弱"_s, u"弱"_s, u"中等"_s, u"强"_s, u"非常强"_s}},
    };
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // Covers the inner loop, so the six lookups share one language.
        const LanguageScope scope(it.key());
        for (int level = 0; level < 6; ++level) {
            EXPECT_EQ(PasswordStrength::fromInt(level).localizedName(), it.value().at(level))
                << it.key() << " " << level;
        }
    }
}

TEST(ValidatorTexts, UnknownLanguageFallsBackToEnglish)
{
    // The tables hold the keys 0 to 9, so a lookup with 42 finds no entry and has to take the
    // English text.
    const LanguageScope scope(42);
    // Besides the language, this shows that both limits are filled into the fallback text.
    EXPECT_EQ(
        PortNumberInputValidator().validate("0").message(), "The port number must be between 1 and 65535");
}
