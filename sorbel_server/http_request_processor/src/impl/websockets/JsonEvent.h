#pragma once

#include "impl/websockets/JsonEventType.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace http_request_processor_impl {

// One event of the WebSocket event stream: its kind and its data object.
class JsonEvent
{
public:
    JsonEvent() = default;
    JsonEvent(JsonEventType type, const QJsonObject &data)
        : m_type(type)
        , m_data(data)
    { }

    JsonEventType type() const { return m_type; }
    const QJsonObject &data() const { return m_data; }

    // Names what the event holds when it is the same for every user that receives it during
    // one engine event (a list of messages, whose JSON does not depend on the user); empty
    // when it depends on the user.
    const QString &shareKey() const { return m_shareKey; }
    void setShareKey(const QString &shareKey) { m_shareKey = shareKey; }

    // The text of one frame: {"type": the name, "data": the object} as an indented JSON
    // document.
    QString toJson() const;

private:
    JsonEventType m_type;
    QJsonObject m_data;
    QString m_shareKey;
};

using JsonEventList = QList<JsonEvent>;

} // namespace http_request_processor_impl
