#include "prime/StringUtil.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>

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

// A template-argument note that Clang appends, " [T = QMap<int, QString>, N = 3]", as
// (name, value) pairs, and its position in text; -1 when text has none. GCC's note starts
// with " [with " and is cut before this is asked.
qsizetype clangTemplateNote(const QString &text, QList<QPair<QString, QString>> &bindings)
{
    if (!text.endsWith(QLatin1Char(']')))
        return -1;
    int depth = 0;
    qsizetype open = -1;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(']')) {
            ++depth;
        } else if (c == QLatin1Char('[') && --depth == 0) {
            open = i;
            break;
        }
    }
    if (open < 1 || text.at(open - 1) != QLatin1Char(' '))
        return -1;
    const QString note = text.mid(open + 1, text.size() - open - 2);
    QStringList items;
    int nesting = 0;
    qsizetype itemStart = 0;
    for (qsizetype i = 0; i < note.size(); ++i) {
        const QChar c = note.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('(') || c == QLatin1Char('['))
            ++nesting;
        else if (c == QLatin1Char('>') || c == QLatin1Char(')') || c == QLatin1Char(']'))
            nesting = qMax(0, nesting - 1);
        else if (nesting == 0 && c == QLatin1Char(',')) {
            items.append(note.mid(itemStart, i - itemStart));
            itemStart = i + 1;
        }
    }
    items.append(note.mid(itemStart));
    QList<QPair<QString, QString>> parsed;
    for (const QString &item : std::as_const(items)) {
        const qsizetype equals = item.indexOf(QStringLiteral(" = "));
        const QString name = equals < 0 ? QString() : item.left(equals).trimmed();
        if (name.isEmpty() || !std::all_of(name.cbegin(), name.cend(), isIdentifierChar))
            return -1; // not a template-argument note
        parsed.append({name, item.mid(equals + 3).trimmed()});
    }
    bindings = parsed;
    return open - 1;
}

// Puts the parameters' names of a Clang template note back in place of the arguments that
// Clang spells out in the qualified name: "ns::Holder<QMap<int, QString>>::f" with
// T = QMap<int, QString> becomes "ns::Holder<T>::f", as GCC names it. Each argument takes the
// first binding not yet used whose value it is; an argument no binding gives stays.
QString withTemplateParameterNames(const QString &name, QList<QPair<QString, QString>> bindings)
{
    const qsizetype operatorAt = operatorKeywordPosition(name);
    const qsizetype end = operatorAt < 0 ? name.size() : operatorAt;
    QString result;
    int depth = 0;
    qsizetype argumentStart = -1;
    auto closeArgument = [&](qsizetype at) {
        const QString argument = name.mid(argumentStart, at - argumentStart).trimmed();
        auto it = std::find_if(bindings.begin(), bindings.end(),
            [&argument](const QPair<QString, QString> &binding) { return binding.second == argument; });
        if (it == bindings.end()) {
            result += argument;
        } else {
            result += it->first;
            bindings.erase(it);
        }
    };
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('(')) {
            if (depth++ == 0 && c == QLatin1Char('<')) {
                result += c;
                argumentStart = i + 1;
                continue;
            }
        } else if (c == QLatin1Char('>') || c == QLatin1Char(')')) {
            depth = qMax(0, depth - 1);
            if (depth == 0 && argumentStart >= 0) {
                closeArgument(i);
                argumentStart = -1;
                result += c;
                continue;
            }
        } else if (c == QLatin1Char(',') && depth == 1 && argumentStart >= 0) {
            closeArgument(i);
            result += QStringLiteral(", ");
            argumentStart = i + 1;
            continue;
        }
        if (argumentStart < 0)
            result += c;
    }
    return result + name.mid(end);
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

    // Template arguments that GCC appends: " [with T = int; U = ...]". Clang's note has no
    // "with", and Clang spells the arguments out in the name: they are named back below.
    QList<QPair<QString, QString>> templateBindings;
    const qsizetype withAt = text.indexOf(QStringLiteral(" [with "));
    if (withAt >= 0) {
        text.truncate(withAt);
    } else {
        const qsizetype noteAt = clangTemplateNote(text, templateBindings);
        if (noteAt >= 0)
            text.truncate(noteAt);
    }
    // Clang's name of the anonymous namespace, spelled as GCC spells it.
    text.replace(QStringLiteral("(anonymous namespace)"), QStringLiteral("{anonymous}"));
    // A lambda is named after the function it is defined in: "ns::A::f()::<lambda()>" (GCC),
    // "auto ns::A::f()::(anonymous class)::operator()() const" or "(lambda at file:1:2)"
    // (Clang). GCC spells a lambda's template arguments out ("ns::Tmpl<int>::f()::<lambda()>"),
    // so Clang's are left spelled out there too.
    for (const QString &lambda : {QStringLiteral("::<lambda"), QStringLiteral("::(anonymous class)"),
             QStringLiteral("::(lambda at ")}) {
        const qsizetype lambdaAt = text.indexOf(lambda);
        if (lambdaAt >= 0) {
            text.truncate(lambdaAt);
            templateBindings.clear();
        }
    }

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
    text = text.trimmed();
    return templateBindings.isEmpty() ? text : withTemplateParameterNames(text, templateBindings);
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
