#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces that read marks of the reader were set.
class TextMessagesMarkedAsReadEngineEvent : public EngineEvent
{
public:
    explicit TextMessagesMarkedAsReadEngineEvent(qint64 readerUserId);

    qint64 readerUserId() const { return m_readerUserId; }

private:
    qint64 m_readerUserId;
};
