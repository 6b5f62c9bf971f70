#pragma once

#include "EngineEventType.h"

#include <QString>

// The base of every change notification of the engine. An event is built on the stack of the
// operation that made the change, emitted synchronously through Engine::engineEvent and
// destroyed when the operation goes on: a listener reads what it needs during the call, copies
// what it keeps, and never holds a reference to the event. Listeners switch on type() and cast
// statically to the class of that type.
//
// Events cannot be copied, and the type is deliberately not registered with the meta-type
// system: a queued connection to an engine event is refused by Qt with a warning instead of
// delivering a sliced copy or a dangling reference on another thread.
class EngineEvent
{
public:
    explicit EngineEvent(EngineEventType type);
    virtual ~EngineEvent();
    EngineEvent(const EngineEvent &) = delete;
    EngineEvent &operator=(const EngineEvent &) = delete;

    EngineEventType type() const { return m_type; }

    // The type's name followed by "[]"; classes with members worth printing override it.
    virtual QString toString() const;

private:
    EngineEventType m_type;
};
