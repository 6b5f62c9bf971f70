/*
 * Packs a start and a duration into a fixed 16-byte form and unpacks it again, with empty bytes
 * for the null value. Both directions handle the start first.
 */
#include "DateTimeDuration.h"

#include "prime/ByteArrayReader.h"
#include "prime/ByteArrayWriter.h"

#include <QDateTime>
#include <QDebug>

namespace {

// Two 8-byte integers, 2 * 8 = 16. A field added to toByteArray must be counted here too, or
// fromByteArray rejects what was written.
constexpr qsizetype serializedSize = 16;

} // namespace

// (0, 0) passed here is a real value at the epoch: it is written as 16 bytes and differs from the
// default-constructed null value.
DateTimeDuration::DateTimeDuration(qint64 dateTimeUtcMillis, qint64 durationMillis)
    : m_isNull(false)
    , m_dateTimeUtcMillis(dateTimeUtcMillis)
    , m_durationMillis(durationMillis)
{ }

DateTimeDuration DateTimeDuration::fromByteArray(const QByteArray &serializedForm)
{
    if (serializedForm.isEmpty())
        return DateTimeDuration();
    // With the exact length checked first, both 8-byte reads below find their data.
    if (serializedForm.size() != serializedSize) {
        qCritical() << "Wrong serializedForm.length()" << serializedForm.size();
        return DateTimeDuration();
    }
    ByteArrayReader reader(serializedForm);
    const qint64 dateTimeUtcMillis = reader.readInt64OrZero();
    const qint64 durationMillis = reader.readInt64OrZero();
    return DateTimeDuration(dateTimeUtcMillis, durationMillis);
}

QByteArray DateTimeDuration::toByteArray() const
{
    if (m_isNull)
        return QByteArray();
    ByteArrayWriter writer;
    writer.appendInt64(m_dateTimeUtcMillis);
    writer.appendInt64(m_durationMillis);
    return writer.toByteArray();
}

QString DateTimeDuration::toDebugString() const
{
    if (m_isNull)
        return QStringLiteral("DateTimeDuration[Null]");
    // The date in brackets uses the machine's time zone, so the same number can show different
    // text on two machines.
    return QStringLiteral("DateTimeDuration[m_dateTimeUtcMillis=%1 (%2), m_durationMillis=%3]")
        .arg(m_dateTimeUtcMillis)
        .arg(QDateTime::fromMSecsSinceEpoch(m_dateTimeUtcMillis).toString())
        .arg(m_durationMillis);
}
