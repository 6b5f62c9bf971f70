#pragma once

#include "DiscussionChart.h"

#include <QList>
#include <QSet>
#include <QtGlobal>

namespace engine_impl {

// Appends the message and everything that answers it, directly or down a chain of comments, in
// an order in which each can be deleted: comments before the message they answer, siblings in
// ascending id order. Depth first with an explicit stack: a chain of comments may be as deep as
// the room is long. A message already in visited is skipped, and every one taken is added to
// it, so a message that names itself or a descendant as its parent (possible in databases
// written before parents were checked) ends the walk instead of looping.
void appendDiscussionDeletionOrder(
    const DiscussionChart &chart, qint64 rootId, QSet<qint64> *visited, QList<qint64> *order);

} // namespace engine_impl
