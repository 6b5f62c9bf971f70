/*
 * Filters the engine's event stream down to changes of one server property type and re-emits them
 * as a signal.
 */
#include "ServerPropertyWatcher.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "ServerPropertyChangedEngineEvent.h"

ServerPropertyWatcher::ServerPropertyWatcher(
    ServerPropertyType serverPropertyType, Engine *engine, QObject *parent)
    : QObject(parent)
    , m_serverPropertyType(serverPropertyType)
{
    connect(engine, &Engine::engineEvent, this, &ServerPropertyWatcher::onEngineEvent);
}

ServerPropertyWatcher::~ServerPropertyWatcher() = default;

void ServerPropertyWatcher::onEngineEvent(const EngineEvent &engineEvent)
{
    if (engineEvent.type().value() != EngineEventType::ServerPropertyChangedEngineEvent)
        return;
    // The type check above makes this downcast valid; without it, other events would be read as
    // the wrong class.
    const auto &event = static_cast<const ServerPropertyChangedEngineEvent &>(engineEvent);
    if (event.serverProperty().type() == m_serverPropertyType)
        emit serverPropertyChanged(event);
}
