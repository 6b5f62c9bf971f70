#pragma once

#include "UserToRoomRelationSet.h"

#include <QObject>
#include <QtGlobal>

#include <functional>

class Engine;

// Walks every room membership, ascending by (user id, room id), one slice of at most sliceRows
// memberships per event-loop turn, so that however many memberships there are, no turn reads or
// looks at more than a slice. The slices are read through the membership engine, which answers
// from memory what it holds. Main thread only.
class MembershipSliceWalk : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSliceRows = 1000;

    enum class Outcome {
        // Every membership was visited.
        Complete,
        // The database failed; what was visited is not every membership.
        Failed,
    };

    using Visitor = std::function<void(const UserToRoomRelationSet &slice)>;
    using Finish = std::function<void(Outcome outcome)>;

    // Visits the first slice in a later turn and each further slice in a turn of its own, then
    // calls finish once. The walk is a child of context: neither function is called once the
    // context is gone, nor once the walk returned here has been deleted.
    static MembershipSliceWalk *start(
        Engine *engine, QObject *context, Visitor visit, Finish finish, int sliceRows = DefaultSliceRows);

protected:
    // The walk itself is made by start.
    explicit MembershipSliceWalk(QObject *context)
        : QObject(context)
    { }
};
