/*
 * Serialises one event for the stream; QJsonObject keeps its keys sorted, so "data" is written
 * before "type".
 */
#include "impl/websockets/JsonEvent.h"

#include <QJsonDocument>

namespace http_request_processor_impl {

QString JsonEvent::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), m_type.name());
    object.insert(QStringLiteral("data"), m_data);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace http_request_processor_impl
