/*
 * Wraps a typed blob and translates it to and from a map of read times. The type tag governs how
 * the bytes are read: the setter writes tag and bytes together, and the reader refuses any other
 * tag.
 */
#include "LocalDataItem.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

LocalDataItem::LocalDataItem(
    qint64 localDataItemId, const LocalDataItemDataType &dataType, const QByteArray &data)
    : m_isNull(false)
    , m_localDataItemId(localDataItemId)
    , m_dataType(dataType)
    , m_data(data)
{ }

QMap<qint64, qint64> LocalDataItem::dataAsTextMessagesReadTimestamps() const
{
    if (m_dataType != LocalDataItemDataType::TextMessagesReadTimestamps) {
        qCritical() << "Wrong data type:" << m_dataType.name();
        return {};
    }
    ArgList args;
    QList<qint64> textMessageIds;
    QList<qint64> readUtcMillis;
    // The order matters: each list is read only once the blob has decoded, and the sizes are
    // compared only when both lists have been filled. Equal sizes keep the indexing below in
    // range.
    if (!ArgList::fromByteArray(m_data, &args) || !args.getInt64List(0, &textMessageIds)
        || !args.getInt64List(1, &readUtcMillis) || textMessageIds.size() != readUtcMillis.size()) {
        qCritical() << "Wrong args:" << args.toString();
        return {};
    }
    // Walking backwards lets the first occurrence of a repeated id win.
    QMap<qint64, qint64> readTimestamps;
    for (qsizetype index = textMessageIds.size() - 1; index >= 0; --index)
        readTimestamps.insert(textMessageIds.at(index), readUtcMillis.at(index));
    return readTimestamps;
}

void LocalDataItem::setDataAsTextMessagesReadTimestamps(const QMap<qint64, qint64> &readTimestamps)
{
    m_dataType = LocalDataItemDataType::TextMessagesReadTimestamps;
    ArgList args;
    // QMap gives keys() and values() in the same ascending key order, so positions pair up: {7:
    // 100, 3: 50} is stored as [3, 7] and [50, 100].
    args.appendInt64List(readTimestamps.keys());
    args.appendInt64List(readTimestamps.values());
    m_data = args.toByteArray();
}

QString LocalDataItem::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add("m_dataType.name()", m_dataType.name());
    // Checking the type first keeps printing an item of another type from logging a wrong-type
    // error.
    if (m_dataType == LocalDataItemDataType::TextMessagesReadTimestamps) {
        const QMap<qint64, qint64> readTimestamps = dataAsTextMessagesReadTimestamps();
        builder.addInt64List("textMessageIds", readTimestamps.keys());
        builder.addInt64List("readTimestamps", readTimestamps.values());
    }
    return builder.toString();
}
