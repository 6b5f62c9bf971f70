#pragma once

#include <QString>
#include <QtGlobal>

namespace client_server_protocol {
class Request;
class Response;
} // namespace client_server_protocol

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
    // The request's own response type carrying that error; the caller takes it over.
    static client_server_protocol::Response *tooManyIdsResponse(
        const client_server_protocol::Request &request, qsizetype count, qsizetype maxCount);
};

} // namespace network_message_processor_impl
