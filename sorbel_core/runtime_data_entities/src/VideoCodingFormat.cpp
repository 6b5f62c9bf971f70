/*
 * Checks codec numbers that come in as plain integers and gives codecs their printable names.
 */
#include "VideoCodingFormat.h"

#include <QDebug>

VideoCodingFormat VideoCodingFormat::fromInt(int value)
{
    // The range test needs the values to be without gaps, and it must come before the cast: cut to
    // 8 bits, 257 would pass as 1, H264. A codec added after AV1 needs a new upper bound here and
    // a case in name().
    if (value >= Undefined && value <= AV1) {
        return VideoCodingFormat(static_cast<Value>(value));
    }
    qCritical() << "Unexpected intValue:" << value;
    return VideoCodingFormat(Undefined);
}

QString VideoCodingFormat::name() const
{
    // m_value is a quint8 and not the enum, so compiler warnings about unhandled enumerators don't
    // help here. A Value cast from 9 falls through and returns "9".
    switch (m_value) {
    case Undefined:
        return QStringLiteral("Undefined");
    case H264:
        return QStringLiteral("H264");
    case H265:
        return QStringLiteral("H265");
    case VP9:
        return QStringLiteral("VP9");
    case AV1:
        return QStringLiteral("AV1");
    }
    const QString number = QString::number(m_value);
    qCritical() << "Unhandled case:" << number;
    return number;
}
