#pragma once

#include "AttachmentDao.h"
#include "EntityIdToLastModifiedMap.h"
#include "EntityPageList.h"
#include "TextMessageDao.h"
#include "impl/StorageCacheUtil.h"

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

namespace storage_cache_impl {

// The room's id-to-last-modified map as the owning cache answers it.
inline EntityIdToLastModifiedMap idToLastModifiedMapOfRoom(TextMessageDao *owner, qint64 roomId)
{
    return owner->selectTextMessageIdToLastModifiedMapByRoomId(roomId);
}

inline EntityIdToLastModifiedMap idToLastModifiedMapOfRoom(AttachmentDao *owner, qint64 roomId)
{
    return owner->selectAttachmentIdToLastModifiedMapByRoomId(roomId);
}

// Each room's summary checksum per page size, computed from the owning cache's own
// id-to-last-modified map of the room (so from memory once the room's map is loaded) and
// kept until an entity of the room is written. Owner is the text message cache or the
// attachment cache; Entity is the message or the attachment.
template<typename Owner> class SummaryChecksumCache
{
public:
    using ChecksumsByRoomId = QHash<qint64, QHash<qint64, QByteArray>>;

    // Clients use one or two page sizes; more than this many per room are forgotten.
    static constexpr qsizetype MaxPageSizesPerRoom = 16;

    explicit SummaryChecksumCache(Owner *owner)
        : m_owner(owner)
    { }

    // The SHA-1 over the page checksums of the room's map cut into pages of pageSize entries.
    QByteArray checksum(qint64 roomId, int pageSize)
    {
        QHash<qint64, QByteArray> &checksums = m_checksumsByRoomId[roomId];
        const auto it = checksums.constFind(qint64(pageSize));
        if (it != checksums.cend())
            return it.value();
        const QByteArray summaryChecksum
            = idToLastModifiedMapOfRoom(m_owner, roomId).toEntityPages(pageSize).summaryChecksum();
        // The map read may have reached the database; look the room up again rather than
        // trust a reference taken before it. Page sizes come from clients: a room keeps a
        // bounded number of them, so that asking for ever new sizes cannot grow the memory.
        QHash<qint64, QByteArray> &roomChecksums = m_checksumsByRoomId[roomId];
        if (roomChecksums.size() >= MaxPageSizesPerRoom)
            roomChecksums.clear();
        roomChecksums.insert(qint64(pageSize), summaryChecksum);
        return summaryChecksum;
    }

    template<typename Entity> void onInserted(const Entity &entity)
    {
        m_checksumsByRoomId.remove(entity.roomId());
    }
    template<typename Entity> void onDeleted(const Entity &entity)
    {
        m_checksumsByRoomId.remove(entity.roomId());
    }
    template<typename Entity> void onUpdated(const Entity &newEntity, const Entity &oldEntity)
    {
        m_checksumsByRoomId.remove(newEntity.roomId());
        m_checksumsByRoomId.remove(oldEntity.roomId());
    }

    void clear() { m_checksumsByRoomId.clear(); }
    // The number of cached rooms.
    qsizetype size() const { return m_checksumsByRoomId.size(); }

    QByteArray toByteArray() const { return StorageCacheUtil::toByteArray(m_checksumsByRoomId); }
    // Replaces the content only on success.
    bool fromByteArray(const QByteArray &bytes)
    {
        return StorageCacheUtil::fromByteArray(bytes, &m_checksumsByRoomId);
    }

private:
    Owner *m_owner;
    ChecksumsByRoomId m_checksumsByRoomId;
};

} // namespace storage_cache_impl
