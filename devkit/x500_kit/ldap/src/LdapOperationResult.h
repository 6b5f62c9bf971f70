#pragma once

#include "LdapResult.h"

#include <QObject>

class LdapClient;

// The outcome of one add, delete, modify, modify-DN or compare operation. A child of the
// client that made it; the caller may delete it at any time.
class LdapOperationResult : public QObject
{
    Q_OBJECT

public:
    enum State {
        // The request was sent; no response yet.
        InProgress = 0,
        // The response arrived, whatever its result code (see result()).
        Done = 1,
        // The client became Disconnected, BindFailed or Error before the response.
        Failed = 2,
    };
    Q_ENUM(State)

    explicit LdapOperationResult(QObject *parent);

    virtual LdapClient *client() const = 0;
    virtual const State &state() const = 0;
    // The response's result; null before it arrives.
    virtual const LdapResult &result() const = 0;

signals:
    void stateChanged();
};
