/*
 * Constructs valid reply lines from a code, a last-line mark and the text in two pieces, and
 * prints the five fields for diagnostics.
 */
#include "impl/SmtpLine.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace email_kit_impl {

// Delegates, so that a line without text gets two empty strings and m_isValid is set in one place.
SmtpLine::SmtpLine(bool isLastLine, int code)
    : SmtpLine(isLastLine, code, QString(), QString())
{ }

SmtpLine::SmtpLine(bool isLastLine, int code, const QString &firstWord, const QString &rest)
    : m_isValid(true)
    , m_isLastLine(isLastLine)
    , m_code(code)
    , m_firstWord(firstWord)
    , m_rest(rest)
{ }

QString SmtpLine::toString() const
{
    // Q_FUNC_INFO names the function it is written in, so it has to stand here and not in a shared
    // helper.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool(QStringLiteral("m_isValid"), m_isValid);
    builder.addBool(QStringLiteral("m_isLastLine"), m_isLastLine);
    builder.add(QStringLiteral("m_code"), QString::number(m_code));
    builder.add(QStringLiteral("m_firstWord"), m_firstWord);
    builder.add(QStringLiteral("m_rest"), m_rest);
    return builder.toString();
}

} // namespace email_kit_impl
