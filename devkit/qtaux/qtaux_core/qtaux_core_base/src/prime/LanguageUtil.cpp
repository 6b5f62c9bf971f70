/*
 * Tries the current language, then English, and treats an entry that is present but empty like a
 * missing one, so a blank translation still falls back.
 */
#include "prime/LanguageUtil.h"

#include "prime/TextLanguage.h"

std::atomic<int> LanguageUtil::currentLanguage {TextLanguage::English};

QString LanguageUtil::localizedText(const QMap<int, QString> &texts)
{
    const auto current = texts.constFind(currentLanguage.load());
    if (current != texts.constEnd() && !current.value().isEmpty()) {
        return current.value();
    }
    const auto english = texts.constFind(TextLanguage::English);
    if (english != texts.constEnd() && !english.value().isEmpty()) {
        return english.value();
    }
    return QString();
}
