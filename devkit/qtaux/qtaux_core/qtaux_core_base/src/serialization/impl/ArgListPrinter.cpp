#include "serialization/impl/ArgListPrinter.h"

#include "serialization/ArgList.h"

#include <QtEndian>

#include <bit>
#include <cmath>

namespace arg_list_impl {

namespace {

constexpr qsizetype MaxValuesShownWhole = 7;
constexpr qsizetype ValuesShownAtEachEnd = 3;

QString floatingText(double value)
{
    // Six significant digits in general format, as %.6g gives it, independent of the locale.
    // The framework drops the sign of a negative zero and of a negative NaN; %.6g keeps it.
    if ((value == 0.0 || std::isnan(value)) && std::signbit(value))
        return QLatin1Char('-') + QString::number(-value, 'g', 6);
    return QString::number(value, 'g', 6);
}

QString valueText(qint64 value)
{
    return QString::number(value);
}

QString valueText(quint64 value)
{
    return QString::number(value);
}

QString valueText(qint32 value)
{
    return QString::number(value);
}

QString valueText(quint32 value)
{
    return QString::number(value);
}

QString valueText(qint16 value)
{
    return QString::number(value);
}

QString valueText(quint16 value)
{
    return QString::number(value);
}

QString valueText(qint8 value)
{
    return QString::number(value);
}

QString valueText(quint8 value)
{
    return QString::number(value);
}

QString valueText(float value)
{
    return floatingText(double(value));
}

QString valueText(double value)
{
    return floatingText(value);
}

template<typename T> QString typedListText(const char *typeName, const QList<T> &values)
{
    const qsizetype count = values.size();
    QString text = QLatin1StringView(typeName) + QStringLiteral("List(") + QString::number(count)
        + QStringLiteral(")[");
    const auto appendRange = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (i > from)
                text += QStringLiteral(", ");
            text += valueText(values.at(i));
        }
    };
    if (count <= MaxValuesShownWhole) {
        appendRange(0, count);
    } else {
        appendRange(0, ValuesShownAtEachEnd);
        text += QStringLiteral(" .. ");
        appendRange(count - ValuesShownAtEachEnd, count);
    }
    text += QLatin1Char(']');
    return text;
}

template<typename T> T readValue(const char *at)
{
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(qFromLittleEndian<quint32>(at));
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<double>(qFromLittleEndian<quint64>(at));
    else
        return qFromLittleEndian<T>(at);
}

// Reads a count and that many values; false when the payload does not hold them.
template<typename T> bool readCountedValues(const char *payload, qint64 payloadSize, QList<T> *out)
{
    if (payloadSize < 4)
        return false;
    const qint64 count = qFromLittleEndian<qint32>(payload);
    if (count < 0 || 4 + count * qint64(sizeof(T)) > payloadSize)
        return false;
    out->resize(count);
    for (qint64 i = 0; i < count; ++i)
        (*out)[i] = readValue<T>(payload + 4 + i * qint64(sizeof(T)));
    return true;
}

template<typename T>
QString countedListText(
    ArgType type, const char *payload, qint64 payloadSize, QString (*printer)(const QList<T> &))
{
    QList<T> values;
    if (!readCountedValues(payload, payloadSize, &values))
        return type.name() + QStringLiteral("[?]");
    return printer(values);
}

// Reads count signed 32-bit numbers; false when the payload is too short.
bool readInt32s(const char *payload, qint64 payloadSize, int count, qint32 *out)
{
    if (payloadSize < qint64(count) * 4)
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = qFromLittleEndian<qint32>(payload + 4 * i);
    return true;
}

template<typename T> QString scalarText(ArgType type, const char *payload, qint64 payloadSize)
{
    if (payloadSize < qint64(sizeof(T)))
        return type.name() + QStringLiteral(":?");
    return type.name() + QLatin1Char(':') + valueText(readValue<T>(payload));
}

bool readByteArray(const char *payload, qint64 payloadSize, QByteArray *out)
{
    if (payloadSize < 4)
        return false;
    const qint64 length = qFromLittleEndian<qint32>(payload);
    if (length < 0 || 4 + length > payloadSize)
        return false;
    *out = QByteArray(payload + 4, length);
    return true;
}

QString stringListText(ArgType type, const char *payload, qint64 payloadSize)
{
    const QString failed = type.name() + QStringLiteral("[?]");
    if (payloadSize < 4)
        return failed;
    const qint64 count = qFromLittleEndian<qint32>(payload);
    QStringList items;
    qint64 p = 4;
    for (qint64 i = 0; i < count; ++i) {
        if (p + 4 > payloadSize)
            return failed;
        const qint64 length = qFromLittleEndian<qint32>(payload + p);
        if (length < 0 || p + 4 + length > payloadSize)
            return failed;
        items.append(QString::fromUtf8(payload + p + 4, length));
        p += 4 + length;
    }
    return type.name() + QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QString int8ListText(const QList<qint8> &values)
{
    return typedListText("Int8", values);
}

QString uint8ListText(const QList<quint8> &values)
{
    return typedListText("UInt8", values);
}

QString int16ListText(const QList<qint16> &values)
{
    return typedListText("Int16", values);
}

QString uint16ListText(const QList<quint16> &values)
{
    return typedListText("UInt16", values);
}

QString int32ListText(const QList<qint32> &values)
{
    return typedListText("Int32", values);
}

QString uint32ListText(const QList<quint32> &values)
{
    return typedListText("UInt32", values);
}

QString int64ListText(const QList<qint64> &values)
{
    return typedListText("Int64", values);
}

QString uint64ListText(const QList<quint64> &values)
{
    return typedListText("UInt64", values);
}

QString floatListText(const QList<float> &values)
{
    return typedListText("Float", values);
}

QString doubleListText(const QList<double> &values)
{
    return typedListText("Double", values);
}

QString byteArrayText(const QByteArray &bytes)
{
    const QList<qint8> values(reinterpret_cast<const qint8 *>(bytes.constData()),
        reinterpret_cast<const qint8 *>(bytes.constData()) + bytes.size());
    // "Int8List(n)[...]" becomes "ByteArray(n)[...]".
    return QStringLiteral("ByteArray") + int8ListText(values).mid(8);
}

QString elementText(ArgType type, const char *payload, qint64 payloadSize)
{
    const QString name = type.name();
    switch (type.value()) {
    case ArgType::Bool:
        if (payloadSize < 1)
            return name + QStringLiteral(":?");
        return name + (payload[0] != 0 ? QStringLiteral(":true") : QStringLiteral(":false"));
    case ArgType::Int8:
        return scalarText<qint8>(type, payload, payloadSize);
    case ArgType::UInt8:
        return scalarText<quint8>(type, payload, payloadSize);
    case ArgType::Int16:
        return scalarText<qint16>(type, payload, payloadSize);
    case ArgType::UInt16:
        return scalarText<quint16>(type, payload, payloadSize);
    case ArgType::Int32:
        return scalarText<qint32>(type, payload, payloadSize);
    case ArgType::UInt32:
        return scalarText<quint32>(type, payload, payloadSize);
    case ArgType::Int64:
        return scalarText<qint64>(type, payload, payloadSize);
    case ArgType::UInt64:
        return scalarText<quint64>(type, payload, payloadSize);
    case ArgType::Float:
        return scalarText<float>(type, payload, payloadSize);
    case ArgType::Double:
        return scalarText<double>(type, payload, payloadSize);
    case ArgType::Int8List:
        return countedListText<qint8>(type, payload, payloadSize, &int8ListText);
    case ArgType::UInt8List:
        return countedListText<quint8>(type, payload, payloadSize, &uint8ListText);
    case ArgType::Int16List:
        return countedListText<qint16>(type, payload, payloadSize, &int16ListText);
    case ArgType::UInt16List:
        return countedListText<quint16>(type, payload, payloadSize, &uint16ListText);
    case ArgType::Int32List:
        return countedListText<qint32>(type, payload, payloadSize, &int32ListText);
    case ArgType::UInt32List:
        return countedListText<quint32>(type, payload, payloadSize, &uint32ListText);
    case ArgType::Int64List:
        return countedListText<qint64>(type, payload, payloadSize, &int64ListText);
    case ArgType::UInt64List:
        return countedListText<quint64>(type, payload, payloadSize, &uint64ListText);
    case ArgType::FloatList:
        return countedListText<float>(type, payload, payloadSize, &floatListText);
    case ArgType::DoubleList:
        return countedListText<double>(type, payload, payloadSize, &doubleListText);
    case ArgType::ArgList: {
        QByteArray inner;
        ArgList nested;
        if (!readByteArray(payload, payloadSize, &inner) || !ArgList::fromByteArray(inner, &nested))
            return name + QStringLiteral("[?]");
        return nested.toString();
    }
    case ArgType::ByteArray: {
        QByteArray bytes;
        if (!readByteArray(payload, payloadSize, &bytes))
            return name + QStringLiteral("[?]");
        return byteArrayText(bytes);
    }
    case ArgType::String: {
        QByteArray utf8;
        if (!readByteArray(payload, payloadSize, &utf8))
            return name + QStringLiteral("[?]");
        return name + QLatin1Char('[') + QString::fromUtf8(utf8) + QLatin1Char(']');
    }
    case ArgType::StringList:
        return stringListText(type, payload, payloadSize);
    case ArgType::Point:
    case ArgType::Size: {
        qint32 v[2];
        if (!readInt32s(payload, payloadSize, 2, v))
            return name + QStringLiteral("[?]");
        return name + QLatin1Char('[') + QString::number(v[0]) + QStringLiteral(", ") + QString::number(v[1])
            + QLatin1Char(']');
    }
    case ArgType::Rect: {
        qint32 v[4];
        if (!readInt32s(payload, payloadSize, 4, v))
            return name + QStringLiteral("[?]");
        return name + QLatin1Char('[') + QString::number(v[0]) + QStringLiteral(", ") + QString::number(v[1])
            + QStringLiteral(", ") + QString::number(v[2]) + QLatin1Char('x') + QString::number(v[3])
            + QLatin1Char(']');
    }
    default:
        return name + QStringLiteral(":?");
    }
}

} // namespace arg_list_impl
