#include "listener/UndecidedSocketSlot.h"

#include <QAbstractSocket>

UndecidedSocketSlot::UndecidedSocketSlot(std::shared_ptr<UndecidedSocketCounter> counter,
    std::shared_ptr<UndecidedSocketCounter::Place> place, QAbstractSocket *socket)
    : QObject(socket)
    , m_counter(std::move(counter))
    , m_place(std::move(place))
    , m_socket(socket)
{
    // The call comes under the counter's lock, on the admitting thread; the slot's destructor
    // takes that lock before the slot goes, and posted calls die with their receiver.
    m_hasGivenWay = !m_counter->watchEviction(*m_place,
        [this] { QMetaObject::invokeMethod(this, &UndecidedSocketSlot::closeSocket, Qt::QueuedConnection); });
}

UndecidedSocketSlot::~UndecidedSocketSlot()
{
    m_counter->release(*m_place);
}

UndecidedSocketSlot *UndecidedSocketSlot::of(QObject *socket)
{
    return socket->findChild<UndecidedSocketSlot *>(QString(), Qt::FindDirectChildrenOnly);
}

void UndecidedSocketSlot::advance(UndecidedSocketCounter::Progress progress)
{
    m_counter->advance(*m_place, progress);
}

bool UndecidedSocketSlot::beginHandshake()
{
    return m_counter->beginHandshake(*m_place);
}

void UndecidedSocketSlot::handshakeStarted()
{
    m_counter->handshakeStarted(*m_place);
}

void UndecidedSocketSlot::handshakeDone()
{
    m_counter->handshakeDone(*m_place);
}

void UndecidedSocketSlot::peerLeft()
{
    m_counter->peerLeft(*m_place);
}

qint64 UndecidedSocketSlot::millisSinceAdmission() const
{
    return m_counter->millisSinceAdmission(*m_place);
}

bool UndecidedSocketSlot::settle()
{
    return m_counter->settle(*m_place);
}

void UndecidedSocketSlot::closeSocket()
{
    // Its resolver goes with it.
    m_socket->abort();
    m_socket->deleteLater();
}
