#pragma once

#include "listener/UndecidedSocketCounter.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

// Holds one admitted socket's place while it is a child of the socket: deleting it (or the
// socket) gives the place back.
class UndecidedSocketSlot : public QObject
{
    Q_OBJECT

public:
    UndecidedSocketSlot(
        std::shared_ptr<UndecidedSocketCounter> counter, const QHostAddress &peer, QObject *socket);
    ~UndecidedSocketSlot() override;

private:
    std::shared_ptr<UndecidedSocketCounter> m_counter;
    QHostAddress m_peer;
};
