#pragma once

// The languages of the user-facing texts. The values are the keys of every localized text
// table (QMap<int, QString>), so they stay plain ints.
class TextLanguage
{
public:
    enum : int {
        German = 0,
        English = 1,
        Spanish = 2,
        French = 3,
        Hungarian = 4,
        Romanian = 5,
        Russian = 6,
        Turkish = 7,
        Ukrainian = 8,
        Chinese = 9,
    };
};
