/*
 * Holds the type tag shared by the events and their default text form.
 */
#include "EngineEvent.h"

EngineEvent::EngineEvent(EngineEventType type)
    : m_type(type)
{ }

EngineEvent::~EngineEvent() = default;

QString EngineEvent::toString() const
{
    // Type 19 gives "AttachmentCreatedEngineEvent[]"; an unknown number such as 99 gives "99[]".
    return m_type.name() + QStringLiteral("[]");
}
