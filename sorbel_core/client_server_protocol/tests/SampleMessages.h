#pragma once

#include "core/NetworkMessage.h"

#include <QList>
#include <QSharedPointer>

// One valid message, with fields that differ from the defaults, of every message class of
// the component.
QList<QSharedPointer<client_server_protocol::NetworkMessage>> sampleMessages();

// The same, with a payload large enough that the argument bytes exceed 256 bytes where
// the class has a text or byte field.
QList<QSharedPointer<client_server_protocol::NetworkMessage>> largeSampleMessages();
