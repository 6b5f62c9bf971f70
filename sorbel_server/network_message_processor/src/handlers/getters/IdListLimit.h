#pragma once

#include <QString>
#include <QtGlobal>

namespace network_message_processor_impl {

// The most ids that one request for entities by id may name, so that no answer outgrows one
// frame: rooms and users are small records, thumbnails kilobytes each.
class IdListLimit
{
public:
    static constexpr qsizetype MaxRoomOrUserIds = 10000;
    static constexpr qsizetype MaxThumbnailIds = 1000;

    // "Too many ids: <count>; at most <maxCount>".
    static QString tooManyIdsText(qsizetype count, qsizetype maxCount);
};

} // namespace network_message_processor_impl
