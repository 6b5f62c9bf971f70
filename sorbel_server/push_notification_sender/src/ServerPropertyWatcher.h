#pragma once

#include "ServerPropertyType.h"

#include <QObject>

class Engine;
class EngineEvent;
class ServerPropertyChangedEngineEvent;

// Turns the engine's change announcements into a signal about one kind of server property.
class ServerPropertyWatcher : public QObject
{
    Q_OBJECT

public:
    ServerPropertyWatcher(ServerPropertyType serverPropertyType, Engine *engine, QObject *parent);
    ~ServerPropertyWatcher() override;

    ServerPropertyType serverPropertyType() const { return m_serverPropertyType; }

signals:
    // A change of the watched property, with the very event that the engine announced; it lives
    // only during the emission.
    void serverPropertyChanged(const ServerPropertyChangedEngineEvent &event);

public slots:
    void onEngineEvent(const EngineEvent &engineEvent);

private:
    ServerPropertyType m_serverPropertyType;
};
