#pragma once

#include <QString>
#include <QtGlobal>

// The state of an attachment download task.
class AttachmentDownloadTaskState
{
public:
    enum Value : quint8 {
        Active = 1,
        Paused = 2,
        Completed = 3,
    };

    constexpr AttachmentDownloadTaskState() = default;
    constexpr AttachmentDownloadTaskState(Value value)
        : m_value(value)
    { }

    // A value of the enumeration maps to itself; any other number is logged and gives Active.
    static AttachmentDownloadTaskState fromInt(int value);

    // The value's name; a number outside the enumeration is logged and returned in decimal.
    QString name() const;

    constexpr quint8 intValue() const { return m_value; }
    constexpr Value value() const { return static_cast<Value>(m_value); }

    friend constexpr bool operator==(AttachmentDownloadTaskState a, AttachmentDownloadTaskState b)
    {
        return a.m_value == b.m_value;
    }
    friend constexpr bool operator==(AttachmentDownloadTaskState a, Value b) { return a.m_value == b; }

private:
    quint8 m_value = Active;
};
