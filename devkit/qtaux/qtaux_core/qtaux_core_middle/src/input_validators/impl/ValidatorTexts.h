#pragma once

#include <QMap>
#include <QString>

// The user-facing texts of the input validators and of the password strength rating, one
// table per text, keyed by TextLanguage value. Pass a table to LanguageUtil::localizedText
// to get the text of the current language; fill the placeholders afterwards.
class ValidatorTexts
{
public:
    // %1 minimum length, %2 maximum length.
    static QMap<int, QString> lengthHint();
    // %1 minimum length.
    static QMap<int, QString> tooShort();
    // %1 maximum length.
    static QMap<int, QString> tooLong();
    // %1 minimum length, %2 maximum length.
    static QMap<int, QString> userNameHint();
    static QMap<int, QString> userNameCharacters();
    // %1 minimum length, %2 maximum length.
    static QMap<int, QString> passwordHint();
    static QMap<int, QString> passwordCharacters();
    static QMap<int, QString> strengthLabel();
    static QMap<int, QString> hostNameLeadingDot();
    static QMap<int, QString> hostNameTrailingDot();
    static QMap<int, QString> hostNameConsecutiveDots();
    static QMap<int, QString> hostNameCharacters();
    static QMap<int, QString> portNumberCharacters();
    static QMap<int, QString> portNumberRange();
    static QMap<int, QString> emailAddressFormat();
    // Display name of a password strength level (0 .. 5); an empty table for other values.
    static QMap<int, QString> strengthName(int level);

    // The text of the current language (English when it has none).
    static QString localized(const QMap<int, QString> &texts);
};
