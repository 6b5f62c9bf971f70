#pragma once

#include "Engine.h"
#include "TransactionOutcome.h"

#include <QObject>
#include <QTimer>

namespace network_message_processor_impl {

// For work spread over event-loop turns: calls the receiver's slot on a later turn, once the
// transaction of this turn (if one is open) has its outcome. So the requests of other users
// are served in between, and no commit holds the changes and announcements of more than one
// turn's work. Nothing is called once the receiver is gone.
template<typename Receiver>
void continueAfterCommit(Engine *engine, Receiver *receiver, void (Receiver::*slot)())
{
    if (!engine->hasOpenTransaction()) {
        QTimer::singleShot(0, receiver, slot);
        return;
    }
    QObject::connect(
        engine, &Engine::transactionOutcome, receiver,
        [receiver, slot](TransactionOutcome) { QTimer::singleShot(0, receiver, slot); },
        Qt::SingleShotConnection);
}

} // namespace network_message_processor_impl
