#pragma once

#include "FlatSet.h"

#include <QObject>
#include <QtGlobal>

#include <functional>

class Engine;

// Walks every user who shares a room with a user (the user included when in any room),
// ascending by id, one slice of at most sliceUsers ids per event-loop turn, so that however many
// the user's rooms hold (a room of the whole organisation holds every account), no turn lists
// more than a slice. Each slice is read from the memberships on its own. Main thread only.
class CoMemberSliceWalk : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSliceUsers = 1000;

    enum class Outcome {
        // Every co-member was visited.
        Complete,
        // The database failed; what was visited is not every co-member.
        Failed,
    };

    using Visitor = std::function<void(const FlatSet<qint64> &slice)>;
    using Finish = std::function<void(Outcome outcome)>;

    // Visits the first slice in a later turn and each further slice in a turn of its own, then
    // calls finish once. The walk is a child of context: neither function is called once the
    // context is gone.
    static void start(Engine *engine, QObject *context, qint64 userId, Visitor visit, Finish finish,
        int sliceUsers = DefaultSliceUsers);

protected:
    // The walk itself is made by start.
    explicit CoMemberSliceWalk(QObject *context)
        : QObject(context)
    { }
};
