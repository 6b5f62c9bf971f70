#include "impl/websockets/JsonEventCache.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/JsonForms.h"
#include "impl/websockets/JsonEvent.h"

namespace http_request_processor_impl {

void JsonEventCache::clear()
{
    m_memberIdsByRoomId.clear();
    m_messageJsonById.clear();
    m_frameTextByShareKey.clear();
}

QString JsonEventCache::frameText(const JsonEvent &event)
{
    if (event.shareKey().isEmpty()) {
        return event.toJson();
    }
    auto it = m_frameTextByShareKey.find(event.shareKey());
    if (it == m_frameTextByShareKey.end()) {
        it = m_frameTextByShareKey.insert(event.shareKey(), event.toJson());
    }
    return it.value();
}

const FlatSet<qint64> &JsonEventCache::memberIds(Engine *engine, qint64 roomId)
{
    auto it = m_memberIdsByRoomId.find(roomId);
    if (it == m_memberIdsByRoomId.end()) {
        it = m_memberIdsByRoomId.insert(roomId, engine->userToRoomRelationEngine()->userIdsByRoomId(roomId));
    }
    return it.value();
}

QJsonObject JsonEventCache::messageJson(Engine *engine, const TextMessage &message)
{
    const qint64 messageId = message.textMessageId();
    auto it = m_messageJsonById.find(messageId);
    if (it == m_messageJsonById.end()) {
        it = m_messageJsonById.insert(messageId,
            textMessageToJsonObject(message,
                engine->attachmentEngine()->attachmentsByTextMessageId(messageId),
                int(engine->textMessageEngine()
                        ->discussionTextMessageIdsByTopLevelTextMessageId(messageId)
                        .size())));
    }
    return it.value();
}

} // namespace http_request_processor_impl
