#pragma once

#include <QString>
#include <QtGlobal>

// The state of an attachment upload task.
class AttachmentUploadTaskState
{
public:
    enum Value : quint8 {
        Active = 1,
        Paused = 2,
    };

    constexpr AttachmentUploadTaskState() = default;
    constexpr AttachmentUploadTaskState(Value value)
        : m_value(value)
    { }

    // A value of the enumeration maps to itself; any other number is logged and gives Active.
    static AttachmentUploadTaskState fromInt(int value);

    // The value's name; a number outside the enumeration is logged and returned in decimal.
    QString name() const;

    constexpr quint8 intValue() const { return m_value; }
    constexpr Value value() const { return static_cast<Value>(m_value); }

    friend constexpr bool operator==(AttachmentUploadTaskState a, AttachmentUploadTaskState b)
    {
        return a.m_value == b.m_value;
    }
    friend constexpr bool operator==(AttachmentUploadTaskState a, Value b) { return a.m_value == b; }

private:
    quint8 m_value = Active;
};
