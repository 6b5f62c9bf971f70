#pragma once

#include "FlatSet.h"

#include <QObject>
#include <QtGlobal>

#include <functional>

class Engine;

// Walks the users who have sent messages into a room, ascending by id, one slice of at most
// sliceUsers ids per event-loop turn, so that however many have written there (in a room of the
// whole organisation, every account may have), no turn lists more than a slice. Each slice is
// read on its own, a step of the room's sender index per id. Main thread only.
class SenderSliceWalk : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSliceUsers = 1000;

    enum class Outcome {
        // Every sender was visited.
        Complete,
        // The database failed; what was visited is not every sender.
        Failed,
    };

    using Visitor = std::function<void(const FlatSet<qint64> &slice)>;
    using Finish = std::function<void(Outcome outcome)>;

    // Visits the first slice in a later turn and each further slice in a turn of its own, then
    // calls finish once. The walk is a child of context: neither function is called once the
    // context is gone.
    static void start(Engine *engine, QObject *context, qint64 roomId, Visitor visit, Finish finish,
        int sliceUsers = DefaultSliceUsers);

protected:
    // The walk itself is made by start.
    explicit SenderSliceWalk(QObject *context)
        : QObject(context)
    { }
};
