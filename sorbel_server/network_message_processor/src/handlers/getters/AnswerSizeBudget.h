#pragma once

#include "AttachmentSet.h"
#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "EntityPageList.h"
#include "RoomSet.h"
#include "User.h"
#include "UserToRoomRelationSet.h"

#include <QList>

#include <QString>
#include <QtGlobal>

namespace network_message_processor_impl {

// Counts the bytes of an answer built from a caller's list or range while it is built, so that
// the answer stays within the response budget of every handler (RequestHandler::
// ResponseSizeBudget) and so within one frame. An element is counted with its own bytes and a
// generous allowance for its kind and length inside the answer's forms.
class AnswerSizeBudget
{
public:
    static constexpr qint64 ElementOverhead = 16;
    // One entry of a packed id-to-last-modified map: two 64-bit numbers.
    static constexpr qint64 PackedIdPairSize = 16;

    // Counts an element of the given serialised size in when it still fits; false, and nothing
    // counted, when it would pass the budget.
    bool tryAdd(qint64 elementBytes);

    qint64 usedBytes() const { return m_usedBytes; }

    // "Too many ids: <count>; their answer passes <budget> bytes".
    static QString tooLargeAnswerText(qsizetype idCount);

    // Whether these users, or these rooms with their memberships, fit the budget; counted element
    // by element, stopping at the first that passes it.
    static bool fits(const QList<User> &users);
    static bool fits(const RoomSet &rooms, const UserToRoomRelationSet &memberships);

    // The leading entries, in ascending id order, that fit the budget. When entries are left
    // out, *range (the requested range the answer repeats) ends at the last entry kept, so that
    // the answer covers exactly that part and a client asks on from there.
    static EntityIdToLastModifiedMap fittingPart(const EntityIdToLastModifiedMap &map, EntityIdRange *range);
    // The leading pages, in id order, that fit the budget.
    static EntityPageList fittingPart(const EntityPageList &pages);
    // The leading attachments, in ascending id order, that fit the budget.
    static AttachmentSet fittingPart(const AttachmentSet &attachments);

private:
    qint64 m_usedBytes = 0;
};

} // namespace network_message_processor_impl
