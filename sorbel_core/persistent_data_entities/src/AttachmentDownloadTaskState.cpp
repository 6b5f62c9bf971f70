/*
 * Converts between plain ints and download states, falling back to Active on the way in and to the
 * decimal number on the way out.
 */
#include "AttachmentDownloadTaskState.h"

#include <QDebug>

AttachmentDownloadTaskState AttachmentDownloadTaskState::fromInt(int value)
{
    // The full int is compared before the cast to the 8-bit Value, so 258 gives Active and does
    // not wrap to 2, Paused.
    switch (value) {
    case Active:
    case Paused:
    case Completed:
        return AttachmentDownloadTaskState(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        return AttachmentDownloadTaskState(Active);
    }
}

QString AttachmentDownloadTaskState::name() const
{
    switch (m_value) {
    case Active:
        return QStringLiteral("Active");
    case Paused:
        return QStringLiteral("Paused");
    case Completed:
        return QStringLiteral("Completed");
    }
    const QString number = QString::number(m_value);
    qCritical() << "Unexpected m_value:" << number;
    return number;
}
