#include "listener/UndecidedSocketSlot.h"

UndecidedSocketSlot::UndecidedSocketSlot(
    std::shared_ptr<UndecidedSocketCounter> counter, const QHostAddress &peer, QObject *socket)
    : QObject(socket)
    , m_counter(std::move(counter))
    , m_peer(peer)
{ }

UndecidedSocketSlot::~UndecidedSocketSlot()
{
    m_counter->release(m_peer);
}
