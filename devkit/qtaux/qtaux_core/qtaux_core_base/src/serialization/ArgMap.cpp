/*
 * Converts between a keyed record and its flat serialised form, and gives typed access to the
 * values. Parsing reads the bytes as an outer list of alternating keys and byte arrays, then
 * parses each byte array again as a list of its own; writing runs the same two layers in reverse.
 * In memory each value stays a one-element list, so the accessors generated by the macro leave
 * kind checks and encoding to ArgList and always work on element 0.
 */
#include "serialization/ArgMap.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

bool ArgMap::fromByteArray(const QByteArray &bytes, ArgMap *out)
{
    ArgList pairs;
    if (!ArgList::fromByteArray(bytes, &pairs))
        return false;
    // Keys and values alternate, so two entries make four elements; an odd count means a key
    // without its value.
    if (pairs.size() % 2 != 0)
        return false;
    // Entries are gathered in a local map, so a failure at a later pair cannot leave the caller's
    // map half filled.
    QMap<qint16, ArgList> values;
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        qint16 key = 0;
        if (!pairs.getInt16(i, &key))
            return false;
        QByteArray valueBytes;
        if (!pairs.getByteArray(i + 1, &valueBytes))
            return false;
        ArgList value;
        // The accessors look only at element 0, so a value list that is empty or longer than one
        // element makes the whole parse fail.
        if (!ArgList::fromByteArray(valueBytes, &value) || value.size() != 1)
            return false;
        // When a key occurs twice, the later pair replaces the earlier one.
        values.insert(key, value);
    }
    out->m_values = std::move(values);
    return true;
}

QByteArray ArgMap::toByteArray() const
{
    ArgList pairs;
    // QMap iterates in ascending key order, so the bytes do not depend on the order in which the
    // keys were set.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        pairs.appendInt16(it.key());
        pairs.appendByteArray(it.value().toByteArray());
    }
    return pairs.toByteArray();
}

// The pointer refers into m_values, so use it before the map is next changed.
const ArgList *ArgMap::valueList(qint16 key) const
{
    const auto it = m_values.constFind(key);
    return it == m_values.cend() ? nullptr : &it.value();
}

// The value form ignores the result of the get form: a failed get leaves its output untouched, so
// the default survives. The set form builds a fresh list and replaces whatever was stored, even a
// value of another kind. After setInt32(3, 7), getInt64(3, ...) returns false and valueInt64(3,
// -1) returns -1.
#define SORBEL_ARG_MAP_ACCESSORS(Kind, Type, ParamType)                                                      \
    bool ArgMap::get##Kind(qint16 key, Type *out) const                                                      \
    {                                                                                                        \
        const ArgList *list = valueList(key);                                                                \
        return list && list->get##Kind(0, out);                                                              \
    }                                                                                                        \
    Type ArgMap::value##Kind(qint16 key, ParamType defaultValue) const                                       \
    {                                                                                                        \
        Type value = defaultValue;                                                                           \
        get##Kind(key, &value);                                                                              \
        return value;                                                                                        \
    }                                                                                                        \
    void ArgMap::set##Kind(qint16 key, ParamType value)                                                      \
    {                                                                                                        \
        ArgList list;                                                                                        \
        list.append##Kind(value);                                                                            \
        m_values.insert(key, list);                                                                          \
    }

SORBEL_ARG_MAP_ACCESSORS(Bool, bool, bool)
SORBEL_ARG_MAP_ACCESSORS(ByteArray, QByteArray, const QByteArray &)
SORBEL_ARG_MAP_ACCESSORS(Int32, qint32, qint32)
SORBEL_ARG_MAP_ACCESSORS(Int64, qint64, qint64)
SORBEL_ARG_MAP_ACCESSORS(Int64List, QList<qint64>, const QList<qint64> &)
SORBEL_ARG_MAP_ACCESSORS(Int8, qint8, qint8)
SORBEL_ARG_MAP_ACCESSORS(String, QString, const QString &)
SORBEL_ARG_MAP_ACCESSORS(StringList, QStringList, const QStringList &)

#undef SORBEL_ARG_MAP_ACCESSORS

QString ArgMap::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QString::fromUtf8(Q_FUNC_INFO)), QString());
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        // The value list holds one element: show that element's text without the list brackets.
        builder.add(QString::number(it.key()), ToStringBuilder::innerText(it.value().toString()));
    }
    return builder.toString();
}
