/*
 * Collects name and value pairs in call order and joins them into one line of text at the end. The
 * typed add functions turn their value into text and pass it to add, where a name can lose its
 * suffix. The null check looks at the first item only, so a null flag must be added before other
 * fields and without a base text in front of it.
 */
#include "prime/ToStringBuilder.h"

namespace {

const QString &toStringSuffix()
{
    static const QString suffix = QStringLiteral(".toString()");
    return suffix;
}

} // namespace

ToStringBuilder::ToStringBuilder(const QString &className, const QString &baseToString)
    : m_className(className)
{
    // "Base[a=1, b=2]" becomes the unnamed value "a=1, b=2", printed without a "=". An empty base
    // text adds no item, which leaves the first place free for the null flag.
    if (!baseToString.isEmpty())
        m_items.append(Item {QString(), innerText(baseToString)});
}

void ToStringBuilder::add(const QString &name, const QString &value)
{
    if (name.endsWith(toStringSuffix()))
        m_items.append(Item {name.chopped(toStringSuffix().size()), value});
    else
        m_items.append(Item {name, value});
}

void ToStringBuilder::addBool(const QString &name, bool value)
{
    add(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void ToStringBuilder::addHex(const QString &name, const QByteArray &value)
{
    add(name, QString::fromLatin1(value.toHex()));
}

void ToStringBuilder::addSize(const QString &name, QSize value)
{
    add(name,
        QStringLiteral("QSize[") + QString::number(value.width()) + QLatin1Char('x')
            + QString::number(value.height()) + QLatin1Char(']'));
}

void ToStringBuilder::addCString(const QString &name, const char *value)
{
    add(name, value ? QString::fromUtf8(value) : QString());
}

void ToStringBuilder::addInt64List(const QString &name, const QList<qint64> &values)
{
    QString text = QStringLiteral("{");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(values.at(i));
    }
    text += QLatin1Char('}');
    add(name, text);
}

void ToStringBuilder::addSecret(const QString &name, const QString &secret)
{
    add(name, QStringLiteral("<") + QString::number(secret.size()) + QStringLiteral(" chars>"));
}

void ToStringBuilder::addSecret(const QString &name, const QByteArray &secret)
{
    add(name, QStringLiteral("<") + QString::number(secret.size()) + QStringLiteral(" bytes>"));
}

QString ToStringBuilder::innerText(const QString &text)
{
    // The first "[" is paired with the last character, so inner brackets survive: "Foo[a[1]]"
    // gives "a[1]".
    const qsizetype open = text.indexOf(QLatin1Char('['));
    if (open > 0 && text.endsWith(QLatin1Char(']')))
        return text.mid(open + 1, text.size() - open - 2);
    return text;
}

QString ToStringBuilder::toString() const
{
    qsizetype first = 0;
    if (!m_items.isEmpty()) {
        const Item &item = m_items.first();
        if (item.name == QLatin1String("m_isNull") || item.name == QLatin1String("isNull()")) {
            if (item.value == QLatin1String("true"))
                return m_className + QStringLiteral("[Null]");
            // A flag that is not "true" is left out of the text; the separator test below compares
            // with first, so no comma leads.
            first = 1;
        }
    }
    QString text = m_className + QLatin1Char('[');
    for (qsizetype i = first; i < m_items.size(); ++i) {
        const Item &item = m_items.at(i);
        if (i > first)
            text += QStringLiteral(", ");
        if (!item.name.isEmpty())
            text += item.name + QLatin1Char('=');
        text += item.value;
    }
    text += QLatin1Char(']');
    return text;
}
