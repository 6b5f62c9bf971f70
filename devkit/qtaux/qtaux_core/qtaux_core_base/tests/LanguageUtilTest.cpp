/*
 * Checks which translation is picked: the current language's text, else the English one, else an
 * empty string. The current language belongs to the whole process, so a test that changes it holds
 * a guard, or later tests would start in the wrong language.
 */
#include <gtest/gtest.h>

#include "prime/LanguageUtil.h"
#include "prime/TextLanguage.h"

namespace {

// Restores the process-wide language when a test changed it.
class CurrentLanguageGuard
{
public:
    CurrentLanguageGuard()
        : m_saved(LanguageUtil::currentLanguage.load())
    { }
    ~CurrentLanguageGuard() { LanguageUtil::currentLanguage = m_saved; }

private:
    int m_saved;
};

} // namespace

TEST(LanguageUtil, StartsInEnglish)
{
    EXPECT_EQ(LanguageUtil::currentLanguage.load(), TextLanguage::English);
    EXPECT_EQ(TextLanguage::German, 0);
    EXPECT_EQ(TextLanguage::Chinese, 9);
}

TEST(LanguageUtil, ChoosesCurrentThenEnglishThenNothing)
{
    EXPECT_EQ(
        LanguageUtil::localizedText({{TextLanguage::German, "Hallo"}, {TextLanguage::English, "Hello"}}),
        "Hello");
    EXPECT_EQ(LanguageUtil::localizedText({{TextLanguage::German, "Hallo"}}), QString());
    // An empty English text is the end of the search; the German one is not used instead.
    EXPECT_EQ(LanguageUtil::localizedText({{TextLanguage::German, "Hallo"}, {TextLanguage::English, ""}}),
        QString());
    EXPECT_EQ(LanguageUtil::localizedText({}), QString());
}

TEST(LanguageUtil, OtherCurrentLanguageFallsBackToEnglish)
{
    CurrentLanguageGuard guard;
    LanguageUtil::currentLanguage = TextLanguage::French;
    EXPECT_EQ(
        LanguageUtil::localizedText({{TextLanguage::French, "Bonjour"}, {TextLanguage::English, "Hello"}}),
        "Bonjour");
    // An empty text counts as missing, so French gives way to English.
    EXPECT_EQ(
        LanguageUtil::localizedText({{TextLanguage::French, ""}, {TextLanguage::English, "Hello"}}), "Hello");
}
