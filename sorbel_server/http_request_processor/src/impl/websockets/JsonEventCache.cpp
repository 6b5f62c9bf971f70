/*
 * Keeps results that several streams need during one engine event. Each lookup searches a hash
 * and, on a miss, computes the value and stores it. Entries are not compared with later changes,
 * so clear() has to run between engine events.
 */
#include "impl/websockets/JsonEventCache.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "impl/JsonForms.h"
#include "impl/websockets/JsonEvent.h"

namespace http_request_processor_impl {

void JsonEventCache::clear()
{
    m_isMemberByRoomAndUserId.clear();
    m_messageJsonById.clear();
    m_frameTextByShareKey.clear();
}

QString JsonEventCache::frameText(const JsonEvent &event)
{
    // An event without a key depends on the user and must not be stored: under the shared empty
    // key, one user would receive another's frame.
    if (event.shareKey().isEmpty()) {
        return event.toJson();
    }
    auto it = m_frameTextByShareKey.find(event.shareKey());
    if (it == m_frameTextByShareKey.end()) {
        it = m_frameTextByShareKey.insert(event.shareKey(), event.toJson());
    }
    return it.value();
}

bool JsonEventCache::isMember(Engine *engine, qint64 roomId, qint64 userId)
{
    // The room comes first in the key, but second in the engine call below. Negative answers are
    // stored too.
    const std::pair key(roomId, userId);
    auto it = m_isMemberByRoomAndUserId.find(key);
    if (it == m_isMemberByRoomAndUserId.end()) {
        it = m_isMemberByRoomAndUserId.insert(key,
            !engine->userToRoomRelationEngine()
                 ->userToRoomRelationByUserIdAndRoomId(userId, roomId)
                 .isNull());
    }
    return it.value();
}

// Keyed by the id alone: a later call with the same id gets the first JSON, whatever its message
// holds.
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
