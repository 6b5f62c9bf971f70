#pragma once

#include "text_message/pagination/TextMessagesInRoomRequest.h"

#include <QtGlobal>

class HttpQueryItems;

namespace http_request_processor_impl {

// The page of messages that a REST listing asks for in its query items (the first item of
// each name, names compared exactly):
//   "cursor"    the boundary message id; text that is not a number gives 0; absent or -1
//               gives 0 for the direction Next (from the oldest) and the largest id for
//               Previous (from the newest);
//   "parent"    the parent message id; not a number gives 0; absent gives 0;
//   "limit"     the most messages; not a number or beyond 32 bits gives 0; absent or -1
//               gives the largest 32-bit value (the protocol handler caps it);
//   "direction" exactly "backward" or "back" gives Previous, anything else Next.
struct TextMessagePageQuery
{
    using Direction = client_server_protocol::TextMessagesInRoomRequest::Direction;

    qint64 cursor = 0;
    qint64 parent = 0;
    qint32 limit = 0;
    Direction direction = Direction::Next;

    static TextMessagePageQuery fromQueryItems(const HttpQueryItems &items);
};

} // namespace http_request_processor_impl
