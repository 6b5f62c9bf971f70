#include "prime/StringUtil.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Position of the keyword "operator" that starts an operator function name, or -1.
qsizetype operatorKeywordPosition(const QString &text)
{
    static const QString keyword = QStringLiteral("operator");
    qsizetype from = text.size();
    while (from > 0) {
        const qsizetype at = text.lastIndexOf(keyword, from - 1);
        if (at < 0)
            return -1;
        const qsizetype after = at + keyword.size();
        const bool startsWord = at == 0 || !isIdentifierChar(text.at(at - 1));
        const bool endsWord = after >= text.size() || !isIdentifierChar(text.at(after));
        if (startsWord && endsWord)
            return at;
        from = at;
    }
    return -1;
}

QRegularExpression compiledExpression(const QString &pattern)
{
    QRegularExpression expression(pattern);
    expression.optimize();
    return expression;
}

// Splits at "::" outside template brackets and parentheses, dropping empty parts.
QStringList splitQualifiedName(const QString &name)
{
    QStringList parts;
    int depth = 0;
    qsizetype partStart = 0;
    const qsizetype operatorAt = operatorKeywordPosition(name);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (operatorAt >= 0 && i >= operatorAt)
            break; // "operator<", "operator()" and the like end the name
        if (c == QLatin1Char('<') || c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char('>') || c == QLatin1Char(')')) {
            depth = qMax(0, depth - 1);
        } else if (depth == 0 && c == QLatin1Char(':') && i + 1 < name.size()
            && name.at(i + 1) == QLatin1Char(':')) {
            const QString part = name.mid(partStart, i - partStart).trimmed();
            if (!part.isEmpty())
                parts.append(part);
            partStart = i + 2;
            ++i;
        }
    }
    const QString last = name.mid(partStart).trimmed();
    if (!last.isEmpty())
        parts.append(last);
    return parts;
}

// The name parts of a class-name argument, or an empty list after logging why.
QStringList classNameParts(const QString &fullMethodName)
{
    if (fullMethodName.isEmpty()) {
        qCritical() << "fullMethodName is empty";
        return {};
    }
    const QStringList parts = splitQualifiedName(StringUtil::qualifiedMethodName(fullMethodName));
    if (parts.size() < 2) {
        qCritical() << "Wrong fullMethodName:" << fullMethodName;
        return {};
    }
    return parts;
}

} // namespace

QString StringUtil::shortClassNameFromFullMethodName(const QString &fullMethodName)
{
    const QStringList parts = classNameParts(fullMethodName);
    return parts.isEmpty() ? QString() : parts.at(parts.size() - 2);
}

QString StringUtil::fullClassNameFromFullMethodName(const QString &fullMethodName)
{
    QStringList parts = classNameParts(fullMethodName);
    if (parts.isEmpty())
        return QString();
    parts.removeLast();
    return parts.join(QStringLiteral("::"));
}

QString StringUtil::qualifiedMethodName(const QString &signature)
{
    QString text = signature.trimmed();

    // Template arguments that GCC appends: " [with T = int; U = ...]".
    const qsizetype withAt = text.indexOf(QStringLiteral(" [with "));
    if (withAt >= 0)
        text.truncate(withAt);
    // A lambda is named after the function it is defined in: "ns::A::f()::<lambda()>".
    const qsizetype lambdaAt = text.indexOf(QStringLiteral("::<lambda"));
    if (lambdaAt >= 0)
        text.truncate(lambdaAt);

    // Parameter list and trailing qualifiers: cut at the "(" that matches the last ")".
    const qsizetype operatorAt = operatorKeywordPosition(text);
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    if (close >= 0 && (operatorAt < 0 || close > operatorAt + 9)) {
        int depth = 0;
        for (qsizetype i = close; i >= 0; --i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char(')')) {
                ++depth;
            } else if (c == QLatin1Char('(') && --depth == 0) {
                text.truncate(i);
                break;
            }
        }
    }

    // Return type and specifiers: everything up to the last space outside brackets, not
    // counting spaces inside an operator name ("operator QString").
    const qsizetype operatorInName = operatorKeywordPosition(text);
    const qsizetype scanEnd = operatorInName < 0 ? text.size() : operatorInName;
    int depth = 0;
    qsizetype nameStart = 0;
    for (qsizetype i = 0; i < scanEnd; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char('>') || c == QLatin1Char(')'))
            depth = qMax(0, depth - 1);
        else if (depth == 0 && c.isSpace())
            nameStart = i + 1;
    }
    text = text.mid(nameStart);
    while (!text.isEmpty() && (text.front() == QLatin1Char('*') || text.front() == QLatin1Char('&')))
        text.remove(0, 1);
    return text.trimmed();
}

QString StringUtil::classAndMethodName(const QString &signature)
{
    const QStringList parts = splitQualifiedName(qualifiedMethodName(signature));
    if (parts.size() < 2)
        return parts.value(0);
    return parts.at(parts.size() - 2) + QStringLiteral("::") + parts.last();
}

QString StringUtil::htmlToPlainText(const QString &html)
{
    // Compiled once, in the thread-safe initialisation of the statics, so that the shared
    // expressions are only read afterwards.
    static const QRegularExpression tag = compiledExpression(QStringLiteral("<[^>]*>"));
    static const QRegularExpression whiteSpace = compiledExpression(QStringLiteral("\\s+"));
    QString text = html;
    text.replace(tag, QStringLiteral(" "));
    text.replace(whiteSpace, QStringLiteral(" "));
    return text;
}

QStringList StringUtil::splitLines(const QString &text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalised.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}
