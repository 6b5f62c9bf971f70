#pragma once

#include <QString>

namespace http_request_processor_impl {

// The kind of one event of the WebSocket event stream.
class JsonEventType
{
public:
    enum Value : int {
        TextMessagesCreated = 0,
        TextMessagesUpdated = 1,
        TextMessageDeleted = 2,
        RoomCreated = 3,
        RoomUpdated = 4,
        RoomDeleted = 5,
    };

    constexpr JsonEventType() = default;
    constexpr JsonEventType(Value value)
        : m_value(value)
    { }
    // Any number; name() tells one outside the table.
    static constexpr JsonEventType fromInt(int value) { return JsonEventType(value); }

    constexpr int value() const { return m_value; }
    // The name of the table; a number outside it is logged at Critical and returned as
    // decimal text.
    QString name() const;

    friend constexpr bool operator==(JsonEventType a, JsonEventType b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(JsonEventType a, JsonEventType b) { return a.m_value != b.m_value; }

private:
    constexpr explicit JsonEventType(int value)
        : m_value(value)
    { }

    int m_value = TextMessagesCreated;
};

} // namespace http_request_processor_impl
