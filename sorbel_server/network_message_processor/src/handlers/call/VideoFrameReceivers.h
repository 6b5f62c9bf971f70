#pragma once

#include "FlatSet.h"

#include <QList>
#include <QtGlobal>

class SorbelServer;
class UserSession;

namespace network_message_processor_impl {

// The sessions that receive a sender's camera frames: the sessions of the members of the rooms
// the sender streams to that watch at least one of those rooms, each once however many rooms
// it shares with the sender; the sender's own session only with video echo on. Uses only what
// is in memory.
class VideoFrameReceivers
{
public:
    static QList<UserSession *> of(SorbelServer *server, const UserSession *sender);

    // Whether two ascending sets share an element (a merge walk).
    static bool intersects(const FlatSet<qint64> &a, const FlatSet<qint64> &b);
};

} // namespace network_message_processor_impl
