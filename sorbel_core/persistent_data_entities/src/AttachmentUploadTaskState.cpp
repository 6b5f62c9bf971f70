/*
 * Converts between plain ints and upload states, which have no counterpart to the Completed state
 * of downloads.
 */
#include "AttachmentUploadTaskState.h"

#include <QDebug>

AttachmentUploadTaskState AttachmentUploadTaskState::fromInt(int value)
{
    switch (value) {
    case Active:
    case Paused:
        return AttachmentUploadTaskState(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        // The number 3, Completed for a download, ends up here as Active, so numbers of the two
        // state types are not interchangeable.
        return AttachmentUploadTaskState(Active);
    }
}

QString AttachmentUploadTaskState::name() const
{
    switch (m_value) {
    case Active:
        return QStringLiteral("Active");
    case Paused:
        return QStringLiteral("Paused");
    }
    const QString number = QString::number(m_value);
    qCritical() << "Unexpected m_value:" << number;
    return number;
}
