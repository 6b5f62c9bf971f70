#pragma once

#include <QString>
#include <QtGlobal>

// How the text of a text message is to be rendered.
class TextMarkupType
{
public:
    enum Value : qint8 {
        TextPlain = 1,
        TextHtml = 2,
        TextMarkdown = 3,
        TextCode = 4,
        TextLatex = 5,
    };

    constexpr TextMarkupType() = default;
    constexpr TextMarkupType(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // TextPlain.
    static TextMarkupType fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    friend constexpr bool operator==(TextMarkupType a, TextMarkupType b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(TextMarkupType a, TextMarkupType b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(TextMarkupType a, TextMarkupType b) { return a.m_value < b.m_value; }

private:
    qint8 m_value = TextPlain;
};
