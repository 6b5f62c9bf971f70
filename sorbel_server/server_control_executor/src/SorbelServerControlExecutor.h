#pragma once

#include "SorbelServerControlExecutorSettings.h"

#include <QObject>

class Engine;
class HostPort;

// The server's link to its control server in managed mode: one TLS connection, kept up for
// the life of the server, over which the server answers the control server's requests and
// carries out its commands. Main thread only.
class SorbelServerControlExecutor : public QObject
{
    Q_OBJECT

public:
    explicit SorbelServerControlExecutor(QObject *parent = nullptr);
    ~SorbelServerControlExecutor() override;

    // Connects to the control server; later losses are followed by new attempts.
    virtual void start() = 0;

    // The link to the control server at controlServer. ownListenAddress is the server's own
    // listen address as the control server is told it (a null address when there is no
    // listener); the engine creates and updates the administrator account on command.
    static SorbelServerControlExecutor *create(Engine *engine, const HostPort &controlServer,
        const HostPort &ownListenAddress, const SorbelServerControlExecutorSettings &settings,
        QObject *parent);
};
