#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

// Builds the uniform one-line print form of an object: the class name, "[", the fields as
// name=value items separated by ", ", "]"; or the class name and "[Null]" when the first
// item is "m_isNull" (or "isNull()") with the value "true". Values are inserted unchanged,
// without quoting or escaping.
//
//     ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
//     builder.addBool("m_isNull", m_isNull);
//     builder.add("m_userId", QString::number(m_userId));
//     builder.add("m_properties.toString()", m_properties.toString());
//     builder.addSecret("m_password", m_password);
//     return builder.toString();
class ToStringBuilder
{
public:
    // A derived class passes its base class's toString text as baseToString, so that the
    // base's fields come first (as one unnamed item).
    ToStringBuilder(const QString &className, const QString &baseToString);

    // A name ending in ".toString()" loses that suffix.
    void add(const QString &name, const QString &value);
    void addBool(const QString &name, bool value);
    // Lower-case hexadecimal, two digits per byte, no separator.
    void addHex(const QString &name, const QByteArray &value);
    // QSize[640x480]
    void addSize(const QString &name, QSize value);
    // A zero-terminated UTF-8 text; a null pointer gives an empty value.
    void addCString(const QString &name, const char *value);
    // {1,2,3}
    void addInt64List(const QString &name, const QList<qint64> &values);
    // Passwords, keys and tokens: only their length is printed, as "<N chars>" or "<N bytes>".
    void addSecret(const QString &name, const QString &secret);
    void addSecret(const QString &name, const QByteArray &secret);

    // The text between the first "[" (when it is not the first character) and a final "]";
    // otherwise the text unchanged.
    static QString innerText(const QString &text);

    QString toString() const;

private:
    struct Item
    {
        QString name;
        QString value;
    };

    QString m_className;
    QList<Item> m_items;
};
