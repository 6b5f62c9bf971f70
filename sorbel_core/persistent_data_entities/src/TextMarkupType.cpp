/*
 * Maps integers to markup types and types to their names. Unknown numbers are handled differently
 * in the two directions: fromInt replaces them with TextPlain, while name() keeps the number
 * visible.
 */
#include "TextMarkupType.h"

#include <QDebug>

TextMarkupType TextMarkupType::fromInt(int value)
{
    // The full int is tested before the cast narrows it to qint8; otherwise 257 would wrap to 1
    // and pass as TextPlain.
    switch (value) {
    case TextPlain:
    case TextHtml:
    case TextMarkdown:
    case TextCode:
    case TextLatex:
        return TextMarkupType(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        return TextPlain;
    }
}

QString TextMarkupType::name() const
{
    switch (m_value) {
    case TextPlain:
        return QStringLiteral("TextPlain");
    case TextHtml:
        return QStringLiteral("TextHtml");
    case TextMarkdown:
        return QStringLiteral("TextMarkdown");
    case TextCode:
        return QStringLiteral("TextCode");
    case TextLatex:
        return QStringLiteral("TextLatex");
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}
