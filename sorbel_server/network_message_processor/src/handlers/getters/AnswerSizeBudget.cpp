/*
 * Measures answers by serialising each element with the protocol's own serialisers and adding up
 * the sizes; the bytes made here are dropped again. The functions taking whole collections either
 * tell whether everything fits or cut the collection to its leading part, each with a fresh count
 * of its own.
 */
#include "handlers/getters/AnswerSizeBudget.h"

#include "RequestHandler.h"
#include "core/AttachmentSerializer.h"
#include "impl/NetworkMessageUtil.h"
#include "impl/RoomSerializer.h"
#include "impl/UserSerializer.h"

namespace network_message_processor_impl {

// An element that lands exactly on the budget still fits. With the overhead of 16, an element of
// 84 bytes uses up 100.
bool AnswerSizeBudget::tryAdd(qint64 elementBytes)
{
    const qint64 bytes = elementBytes + ElementOverhead;
    if (m_usedBytes + bytes > RequestHandler::ResponseSizeBudget)
        return false;
    m_usedBytes += bytes;
    return true;
}

QString AnswerSizeBudget::tooLargeAnswerText(qsizetype idCount)
{
    return QStringLiteral("Too many ids: ") + QString::number(idCount)
        + QStringLiteral("; their answer passes ") + QString::number(RequestHandler::ResponseSizeBudget)
        + QStringLiteral(" bytes");
}

bool AnswerSizeBudget::fits(const QList<User> &users)
{
    AnswerSizeBudget budget;
    for (const User &user : users) {
        if (!budget.tryAdd(client_server_protocol_impl::UserSerializer::toByteArray(user).size()))
            return false;
    }
    return true;
}

// Rooms and memberships travel in one answer, so both loops draw on the same count.
bool AnswerSizeBudget::fits(const RoomSet &rooms, const UserToRoomRelationSet &memberships)
{
    AnswerSizeBudget budget;
    for (const Room &room : rooms) {
        if (!budget.tryAdd(client_server_protocol_impl::RoomSerializer::toByteArray(room).size()))
            return false;
    }
    for (const UserToRoomRelation &membership : memberships.relations()) {
        if (!budget.tryAdd(client_server_protocol_impl::NetworkMessageUtil::toByteArray(membership).size()))
            return false;
    }
    return true;
}

EntityIdToLastModifiedMap AnswerSizeBudget::fittingPart(
    const EntityIdToLastModifiedMap &map, EntityIdRange *range)
{
    // Entries have a fixed size, so their number follows by division, with one overhead for the
    // whole map: a budget of 1600 bytes would give (1600 - 16) / 16 = 99 entries.
    const qint64 maxEntries = (RequestHandler::ResponseSizeBudget - ElementOverhead) / PackedIdPairSize;
    // The range stays untouched here, since the answer covers all of it.
    if (map.size() <= maxEntries)
        return map;
    EntityIdToLastModifiedMap part;
    for (auto it = map.cbegin(); it != map.cend() && part.size() < maxEntries; ++it)
        part.insert(it.key(), it.value());
    *range = EntityIdRange(range->firstEntityId(), part.lastKey());
    return part;
}

EntityPageList AnswerSizeBudget::fittingPart(const EntityPageList &pages)
{
    AnswerSizeBudget budget;
    EntityPageList part;
    for (const EntityPage &page : pages) {
        // Stopping at the first refusal, rather than trying smaller pages after it, keeps the part
        // free of gaps.
        if (!budget.tryAdd(client_server_protocol_impl::NetworkMessageUtil::toByteArray(page).size()))
            break;
        part.append(page);
    }
    return part;
}

AttachmentSet AnswerSizeBudget::fittingPart(const AttachmentSet &attachments)
{
    AnswerSizeBudget budget;
    qsizetype fitting = 0;
    for (const Attachment &attachment : attachments) {
        if (!budget.tryAdd(client_server_protocol::AttachmentSerializer::toByteArray(attachment).size()))
            break;
        ++fitting;
    }
    if (fitting == attachments.size())
        return attachments;
    return AttachmentSet(attachments.attachments().first(fitting));
}

} // namespace network_message_processor_impl
