#pragma once

#include "EngineEvent.h"
#include "ServerProperty.h"

// Announces a changed server property, with the stored property before the change (null when
// there was none). Option records print their passwords as lengths only.
class ServerPropertyChangedEngineEvent : public EngineEvent
{
public:
    ServerPropertyChangedEngineEvent(
        const ServerProperty &serverProperty, const ServerProperty &oldServerProperty);

    QString toString() const override;

    const ServerProperty &serverProperty() const { return m_serverProperty; }
    const ServerProperty &oldServerProperty() const { return m_oldServerProperty; }

private:
    ServerProperty m_serverProperty;
    ServerProperty m_oldServerProperty;
};
