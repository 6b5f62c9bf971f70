#pragma once

#include <QMap>
#include <QString>

#include <atomic>

// Chooses a user-facing text by language.
class LanguageUtil
{
public:
    // The process-wide language of user-facing texts (a TextLanguage value). It starts as
    // English and the server never changes it.
    static std::atomic<int> currentLanguage;

    // The text of the current language if the table has a non-empty one, else the English
    // text if that is non-empty, else an empty string.
    static QString localizedText(const QMap<int, QString> &texts);
};
