#pragma once

#include "UserSet.h"

#include <QObject>
#include <QtGlobal>

#include <functional>

class Engine;

// Walks every account, ascending by id, one slice of at most sliceRows accounts per event-loop
// turn, so that however many accounts there are, no turn reads or looks at more than a slice.
// The slices are read through the user engine, which keeps what it reads: once every account
// is held, the slices come from memory. Main thread only.
class UserSliceWalk : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSliceRows = 1000;

    enum class Outcome {
        // Every account was visited.
        Complete,
        // The database failed; what was visited is not every account.
        Failed,
    };

    using Visitor = std::function<void(const UserSet &slice)>;
    using Finish = std::function<void(Outcome outcome)>;

    // Visits the first slice in a later turn and each further slice in a turn of its own, then
    // calls finish once. The walk is a child of context: neither function is called once the
    // context is gone.
    static void start(
        Engine *engine, QObject *context, Visitor visit, Finish finish, int sliceRows = DefaultSliceRows);

protected:
    // The walk itself is made by start.
    explicit UserSliceWalk(QObject *context)
        : QObject(context)
    { }
};
