/*
 * Stores a list of typed values as one byte string, each element being a type byte followed by a
 * little-endian payload, next to an index holding the position of each type byte. Appending goes
 * through beginElement, which grows bytes and index together; the typed getters go through
 * payloadPosition, which checks index and kind before anything is decoded. Existing bytes enter
 * through fromByteArray, where parseElements walks them and builds the index, so the getters read
 * counts and lengths without checking them again.
 */
#include "serialization/ArgList.h"

#include "serialization/impl/ArgListPrinter.h"

#include <QDebug>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <limits>

namespace {

// Payloads follow a single type byte and are often unaligned; qFromLittleEndian reads from an
// untyped address and copes with any alignment.
template<typename T> T readLittleEndian(const char *at)
{
    return qFromLittleEndian<T>(at);
}

// Walks data[begin, end) and tells whether it is a sequence of complete elements of
// accepted kinds, nested lists included. Every position and size is computed in 64 bits
// before it is compared with end. When index is given, the position of each element is
// appended to it, and the walk fails once it holds more than maxElementCount positions.
bool parseElements(const char *data, qint64 begin, qint64 end, int depth, QList<quint32> *index,
    qsizetype maxElementCount)
{
    qint64 p = begin;
    while (p != end) {
        const qint64 next = arg_list_impl::elementEnd(data, p, end);
        // A negative result ends the whole walk as a failure; otherwise next is where the
        // following element's type byte lies, or end.
        if (next < 0)
            return false;
        if (index) {
            // Tested before the append, so exactly maxElementCount elements pass and one more
            // fails. The cast below loses nothing, as fromByteArray refuses data larger than a
            // qint32 can count.
            if (index->size() >= maxElementCount)
                return false;
            index->append(quint32(p));
        }
        if (static_cast<qint8>(data[p]) == ArgType(ArgType::ArgList).intValue()) {
            // The outermost list has depth 0, so lists may be nested MaxNestingDepth levels deep.
            // The limit bounds this function's recursion.
            if (depth >= ArgList::MaxNestingDepth)
                return false;
            // p + 5 skips the type byte and the four-byte length. Nested elements are only
            // checked, not indexed or counted against the limit; getArgList builds the nested
            // list's own index when it is asked for.
            if (!parseElements(data, p + 5, next, depth + 1, nullptr, 0))
                return false;
        }
        p = next;
    }
    return true;
}

template<typename T> void readValues(const char *payload, QList<T> *out)
{
    // A count below 0 is treated as 0. Resizing to the count also removes whatever out held
    // before.
    const qint32 count = readLittleEndian<qint32>(payload);
    out->resize(qMax(count, 0));
    if (!out->isEmpty())
        qFromLittleEndian<T>(payload + 4, out->size(), out->data());
}

} // namespace

ArgType ArgList::typeAt(qsizetype index) const
{
    if (index < 0 || index >= m_index.size())
        return ArgType::Invalid;
    return ArgType::fromInt(static_cast<qint8>(m_bytes.at(m_index.at(index))));
}

// Gate for the typed getters: the position just after the type byte, or -1 when the index is out
// of range or the element is of another kind. Kinds are not converted, so an Int32 element cannot
// be read with getInt64.
qint64 ArgList::payloadPosition(qsizetype index, ArgType type) const
{
    if (index < 0 || index >= m_index.size())
        return -1;
    const qint64 position = m_index.at(index);
    if (static_cast<qint8>(m_bytes.at(position)) != type.intValue())
        return -1;
    return position + 1;
}

// Opens a new last element and returns the address of its payload, or null with the list
// unchanged. The caller must fill all payloadSize bytes at once: the address holds only until
// m_bytes changes again, and the payload has no meaningful content before that.
char *ArgList::beginElement(ArgType type, qint64 payloadSize)
{
    const qsizetype at = m_bytes.size();
    // Written as a subtraction so that a huge payloadSize cannot overflow a sum; the 1 is the type
    // byte. With 100 bytes held, the largest payload accepted is MaxByteSize - 101.
    if (payloadSize > MaxByteSize - 1 - at) {
        qCritical().nospace().noquote() << "ArgList element refused: " << type.name() << " of " << payloadSize
                              << " bytes after " << at << " bytes would pass " << MaxByteSize << " bytes";
        return nullptr;
    }
    // Positions are appended in ascending order, and removeAt and elementToString rely on that to
    // find where an element ends.
    m_index.append(quint32(at));
    m_bytes.resize(at + 1 + payloadSize);
    // Taken after the resize, which may have moved the storage.
    char *element = m_bytes.data() + at;
    element[0] = static_cast<char>(type.intValue());
    return element + 1;
}

// The payload is sizeof(T) bytes wide, so T has to match the kind: an Int16 element takes 1 + 2 =
// 3 bytes.
template<typename T> bool ArgList::appendScalar(ArgType type, T value)
{
    char *payload = beginElement(type, sizeof(T));
    if (!payload)
        return false;
    qToLittleEndian<T>(value, payload);
    return true;
}

// The payload is a four-byte count and then the values: three qint64 values take 4 + 3 * 8 = 28
// bytes, 29 with the type byte.
template<typename T> bool ArgList::appendCountedValues(ArgType type, const QList<T> &values)
{
    char *payload = beginElement(type, 4 + values.size() * qint64(sizeof(T)));
    if (!payload)
        return false;
    qToLittleEndian<qint32>(qint32(values.size()), payload);
    if (!values.isEmpty())
        qToLittleEndian<T>(values.constData(), values.size(), payload + 4);
    return true;
}

// Shared by byte arrays, texts and nested lists: a four-byte length, then the bytes. The length
// counts bytes, not characters, so a text of one "é" has length 2.
bool ArgList::appendCountedBytes(ArgType type, const QByteArray &bytes)
{
    // bytes may share this list's own storage: it keeps the old data alive while the list
    // grows into new storage.
    const QByteArray source = bytes;
    char *payload = beginElement(type, 4 + source.size());
    if (!payload)
        return false;
    qToLittleEndian<qint32>(qint32(source.size()), payload);
    if (!source.isEmpty())
        std::memcpy(payload + 4, source.constData(), size_t(source.size()));
    return true;
}

bool ArgList::appendBool(bool value)
{
    // The template argument is spelled out because the conditional expression is an int, which
    // would otherwise give a four-byte payload.
    return appendScalar<quint8>(ArgType::Bool, value ? 1 : 0);
}

bool ArgList::appendInt8(qint8 value)
{
    return appendScalar(ArgType::Int8, value);
}

bool ArgList::appendInt16(qint16 value)
{
    return appendScalar(ArgType::Int16, value);
}

bool ArgList::appendUInt16(quint16 value)
{
    return appendScalar(ArgType::UInt16, value);
}

bool ArgList::appendInt32(qint32 value)
{
    return appendScalar(ArgType::Int32, value);
}

bool ArgList::appendUInt32(quint32 value)
{
    return appendScalar(ArgType::UInt32, value);
}

bool ArgList::appendInt64(qint64 value)
{
    return appendScalar(ArgType::Int64, value);
}

bool ArgList::appendDouble(double value)
{
    // The bit pattern is stored as an integer, so that -0.0 and the infinities come back exactly.
    return appendScalar(ArgType::Double, std::bit_cast<quint64>(value));
}

bool ArgList::appendInt8List(const QList<qint8> &values)
{
    return appendCountedValues(ArgType::Int8List, values);
}

bool ArgList::appendInt16List(const QList<qint16> &values)
{
    return appendCountedValues(ArgType::Int16List, values);
}

bool ArgList::appendInt64List(const QList<qint64> &values)
{
    return appendCountedValues(ArgType::Int64List, values);
}

bool ArgList::appendArgList(const ArgList &list)
{
    // Only the nested list's bytes are stored. Its index is left out and rebuilt by getArgList.
    return appendCountedBytes(ArgType::ArgList, list.m_bytes);
}

bool ArgList::appendByteArray(const QByteArray &bytes)
{
    return appendCountedBytes(ArgType::ByteArray, bytes);
}

bool ArgList::appendString(const QString &text)
{
    return appendCountedBytes(ArgType::String, text.toUtf8());
}

bool ArgList::appendStringList(const QStringList &texts)
{
    // The texts are encoded first because beginElement needs the full payload size. "a" and "bc"
    // give 4 + (4 + 1) + (4 + 2) = 15 bytes: the count, then each text behind its own length.
    QList<QByteArray> items;
    items.reserve(texts.size());
    qint64 payloadSize = 4;
    for (const QString &text : texts) {
        items.append(text.toUtf8());
        payloadSize += 4 + items.last().size();
    }
    char *at = beginElement(ArgType::StringList, payloadSize);
    if (!at)
        return false;
    qToLittleEndian<qint32>(qint32(items.size()), at);
    at += 4;
    // The sizes were summed over these same items, so at stops exactly at the end of the reserved
    // payload.
    for (const QByteArray &item : std::as_const(items)) {
        qToLittleEndian<qint32>(qint32(item.size()), at);
        if (!item.isEmpty())
            std::memcpy(at + 4, item.constData(), size_t(item.size()));
        at += 4 + item.size();
    }
    return true;
}

bool ArgList::appendSize(QSize size)
{
    char *payload = beginElement(ArgType::Size, 8);
    if (!payload)
        return false;
    qToLittleEndian<qint32>(size.width(), payload);
    qToLittleEndian<qint32>(size.height(), payload + 4);
    return true;
}

// As in the other getters, *out stays untouched when false is returned. Any non-zero byte reads as
// true, although appendBool writes only 0 or 1.
bool ArgList::getBool(qsizetype index, bool *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Bool);
    if (at < 0)
        return false;
    *out = m_bytes.at(at) != 0;
    return true;
}

bool ArgList::getInt8(qsizetype index, qint8 *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Int8);
    if (at < 0)
        return false;
    *out = static_cast<qint8>(m_bytes.at(at));
    return true;
}

bool ArgList::getInt16(qsizetype index, qint16 *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Int16);
    if (at < 0)
        return false;
    *out = readLittleEndian<qint16>(m_bytes.constData() + at);
    return true;
}

bool ArgList::getUInt16(qsizetype index, quint16 *out) const
{
    const qint64 at = payloadPosition(index, ArgType::UInt16);
    if (at < 0)
        return false;
    *out = readLittleEndian<quint16>(m_bytes.constData() + at);
    return true;
}

bool ArgList::getInt32(qsizetype index, qint32 *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Int32);
    if (at < 0)
        return false;
    *out = readLittleEndian<qint32>(m_bytes.constData() + at);
    return true;
}

bool ArgList::getUInt32(qsizetype index, quint32 *out) const
{
    const qint64 at = payloadPosition(index, ArgType::UInt32);
    if (at < 0)
        return false;
    *out = readLittleEndian<quint32>(m_bytes.constData() + at);
    return true;
}

bool ArgList::getInt64(qsizetype index, qint64 *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Int64);
    if (at < 0)
        return false;
    *out = readLittleEndian<qint64>(m_bytes.constData() + at);
    return true;
}

bool ArgList::getDouble(qsizetype index, double *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Double);
    if (at < 0)
        return false;
    *out = std::bit_cast<double>(readLittleEndian<quint64>(m_bytes.constData() + at));
    return true;
}

bool ArgList::getInt8List(qsizetype index, QList<qint8> *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Int8List);
    if (at < 0)
        return false;
    readValues(m_bytes.constData() + at, out);
    return true;
}

bool ArgList::getInt16List(qsizetype index, QList<qint16> *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Int16List);
    if (at < 0)
        return false;
    readValues(m_bytes.constData() + at, out);
    return true;
}

bool ArgList::getUInt16List(qsizetype index, QList<quint16> *out) const
{
    const qint64 at = payloadPosition(index, ArgType::UInt16List);
    if (at < 0)
        return false;
    readValues(m_bytes.constData() + at, out);
    return true;
}

bool ArgList::getInt64List(qsizetype index, QList<qint64> *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Int64List);
    if (at < 0)
        return false;
    readValues(m_bytes.constData() + at, out);
    return true;
}

// The nested bytes, without their length, are copied out and parsed as a list of their own, with
// positions and nesting depth starting at 0 again. Because of the copy, out may even be this list.
bool ArgList::getArgList(qsizetype index, ArgList *out) const
{
    const qint64 at = payloadPosition(index, ArgType::ArgList);
    if (at < 0)
        return false;
    const qint32 length = readLittleEndian<qint32>(m_bytes.constData() + at);
    return fromByteArray(m_bytes.mid(at + 4, length), out);
}

bool ArgList::getByteArray(qsizetype index, QByteArray *out) const
{
    const qint64 at = payloadPosition(index, ArgType::ByteArray);
    if (at < 0)
        return false;
    const qint32 length = readLittleEndian<qint32>(m_bytes.constData() + at);
    *out = m_bytes.mid(at + 4, length);
    return true;
}

bool ArgList::getString(qsizetype index, QString *out) const
{
    const qint64 at = payloadPosition(index, ArgType::String);
    if (at < 0)
        return false;
    // The length is in bytes. Sequences that are not valid UTF-8 become replacement characters
    // instead of making the call fail.
    const qint32 length = readLittleEndian<qint32>(m_bytes.constData() + at);
    *out = QString::fromUtf8(m_bytes.constData() + at + 4, length);
    return true;
}

bool ArgList::getStringList(qsizetype index, QStringList *out) const
{
    const qint64 at = payloadPosition(index, ArgType::StringList);
    if (at < 0)
        return false;
    const qint32 count = readLittleEndian<qint32>(m_bytes.constData() + at);
    out->clear();
    if (count > 0)
        out->reserve(count);
    const char *item = m_bytes.constData() + at + 4;
    // The texts differ in size, so each one is reached by stepping over the one before it: four
    // bytes of length, then that many bytes of text.
    for (qint32 i = 0; i < count; ++i) {
        const qint32 length = readLittleEndian<qint32>(item);
        out->append(QString::fromUtf8(item + 4, length));
        item += 4 + qint64(length);
    }
    return true;
}

bool ArgList::getSize(qsizetype index, QSize *out) const
{
    const qint64 at = payloadPosition(index, ArgType::Size);
    if (at < 0)
        return false;
    const char *payload = m_bytes.constData() + at;
    *out = QSize(readLittleEndian<qint32>(payload), readLittleEndian<qint32>(payload + 4));
    return true;
}

bool ArgList::fromByteArray(const QByteArray &data, ArgList *out)
{
    // The largest qsizetype stands for "no limit".
    return fromByteArray(data, out, std::numeric_limits<qsizetype>::max());
}

// Replaces the content of out with data if all of it parses. Both members are assigned only after
// the walk has succeeded, so a failure leaves out as it was. Empty data gives an empty list, and
// maxElementCount applies to the outermost elements only.
bool ArgList::fromByteArray(const QByteArray &data, ArgList *out, qsizetype maxElementCount)
{
    if (data.size() > std::numeric_limits<qint32>::max())
        return false;
    QList<quint32> index;
    if (!parseElements(data.constData(), 0, data.size(), 0, &index, maxElementCount))
        return false;
    out->m_bytes = data;
    out->m_index = std::move(index);
    return true;
}

bool ArgList::removeAt(qsizetype index)
{
    if (index < 0 || index >= m_index.size())
        return false;
    const qint64 begin = m_index.at(index);
    // Element sizes are not stored: an element ends where the next one begins, or at the end of
    // the bytes for the last one.
    const qint64 end = index + 1 < m_index.size() ? m_index.at(index + 1) : m_bytes.size();
    const qint64 length = end - begin;
    m_bytes.remove(begin, length);
    m_index.removeAt(index);
    // Later elements have moved down by the removed length. With elements at 0, 3 and 8, removing
    // index 1 takes out 5 bytes and the third element's position goes from 8 to 3; without this
    // the index would point into the middle of payloads.
    for (qsizetype i = index; i < m_index.size(); ++i)
        m_index[i] -= quint32(length);
    return true;
}

bool ArgList::removeLast()
{
    // On an empty list the index is -1, which removeAt refuses with false.
    return removeAt(m_index.size() - 1);
}

void ArgList::clear()
{
    m_bytes.clear();
    m_index.clear();
}

qint64 ArgList::valueCountAt(qsizetype index) const
{
    if (index < 0 || index >= m_index.size())
        return -1;
    const qint64 position = m_index.at(index);
    const ArgType type = ArgType::fromInt(static_cast<qint8>(m_bytes.at(position)));
    switch (type.value()) {
    case ArgType::Int8List:
    case ArgType::UInt8List:
    case ArgType::ByteArray:
    case ArgType::String:
    case ArgType::Int16List:
    case ArgType::UInt16List:
    case ArgType::Int32List:
    case ArgType::UInt32List:
    case ArgType::FloatList:
    case ArgType::Int64List:
    case ArgType::UInt64List:
    case ArgType::DoubleList:
    case ArgType::StringList:
        // The number stored right after the type byte: values for the list kinds, texts for
        // StringList, but bytes for ByteArray and String.
        return readLittleEndian<qint32>(m_bytes.constData() + position + 1);
    // Single values have no count. A nested ArgList ends up here too, since the number in front of
    // it is its length in bytes and not its number of elements.
    default:
        return -1;
    }
}

QString ArgList::elementToString(qsizetype index) const
{
    if (index < 0 || index >= m_index.size())
        return QString();
    const qint64 begin = m_index.at(index);
    const qint64 end = index + 1 < m_index.size() ? m_index.at(index + 1) : m_bytes.size();
    const ArgType type = ArgType::fromInt(static_cast<qint8>(m_bytes.at(begin)));
    // The payload size leaves out the type byte: an element from 3 to 8 has a payload of 8 - 3 - 1
    // = 4 bytes.
    QString text = arg_list_impl::elementText(type, m_bytes.constData() + begin + 1, end - begin - 1);
    if (text.size() > MaxPrintLength) {
        // The mark is added after the cut, so a shortened text is three characters longer than
        // MaxPrintLength.
        text.truncate(MaxPrintLength);
        text += QStringLiteral(" ..");
    }
    return text;
}

QString ArgList::toString() const
{
    // The text goes into log lines about what a peer sent: it is cut after about
    // MaxPrintLength characters, so that a small compressed message of millions of elements
    // cannot make one log line of gigabytes, and only the printed elements are looked at.
    QString text = QStringLiteral("ArgList[");
    for (qsizetype i = 0; i < m_index.size(); ++i) {
        // Tested before each element, so the text can pass the limit by one element's text, which
        // elementToString has itself cut. Stopping at i = 4 of 10 elements prints " .. 6 more".
        if (text.size() > MaxPrintLength) {
            text += QStringLiteral(" .. ") + QString::number(m_index.size() - i) + QStringLiteral(" more");
            break;
        }
        if (i > 0)
            text += QStringLiteral(", ");
        text += elementToString(i);
    }
    text += QLatin1Char(']');
    return text;
}
