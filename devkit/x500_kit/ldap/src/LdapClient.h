#pragma once

#include "LdapAttribute.h"
#include "LdapModifyOption.h"
#include "LdapSearchOptions.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class LdapOperationResult;
class LdapSearchResults;

// An LDAP version 3 client (RFC 4511) over plain TCP or TLS. Everything is asynchronous and
// runs on the thread that owns the client: an operation writes its request and returns; the
// outcome of connect and bind arrives through stateChanged, that of the other operations
// through the result object they return.
//
// A slot connected to stateChanged must not delete the client directly (the client goes on
// using itself after the emission); it may schedule its deletion with deleteLater.
class LdapClient : public QObject
{
    Q_OBJECT

public:
    enum State {
        // No connection: at creation and after a disconnection without an error.
        Disconnected = 0,
        // The transport is ready (TCP connected, or the TLS handshake done) and no bind is
        // in force; also after unbind.
        Connected = 1,
        // The last Bind response carried result code 0.
        Bound = 2,
        // The last Bind response carried another code, or a bind was refused here.
        BindFailed = 3,
        // A socket error, a failed TLS verification, a time-out or a malformed stream; the
        // client is finished and accepts no further operation.
        Error = 4,
    };
    Q_ENUM(State)

    // A new client in state Disconnected, a child of parent.
    static LdapClient *create(QObject *parent);

    // Starts connecting, with TLS from the first octet when useSsl is true; only in state
    // Disconnected. The state becomes Connected when the transport is ready, or Error.
    virtual void connect(const QString &host, unsigned short port, bool useSsl) = 0;
    // A simple bind; only in state Connected. The outcome is Bound or BindFailed. A DN with
    // an empty password (an unauthenticated bind) is not sent and ends in BindFailed; an
    // anonymous bind (both empty) is sent.
    virtual void bind(const QString &dn, const QString &password) = 0;
    // Only in state Bound: sends an Unbind request and returns to Connected.
    virtual void unbind() = 0;

    // The operations below send their request only in state Bound; otherwise they send
    // nothing and return null. The result object is a child of the client.
    virtual LdapSearchResults *search(const LdapSearchOptions &options) = 0;
    // Null, with nothing sent, when an attribute has no values.
    virtual LdapOperationResult *add(const QString &dn, const QList<LdapAttribute> &attributes) = 0;
    // The Delete operation.
    virtual LdapOperationResult *remove(const QString &dn) = 0;
    // The result code tells the answer: CompareTrue (6) or CompareFalse (5).
    virtual LdapOperationResult *compare(const QString &dn, const QString &attribute, const QByteArray &value)
        = 0;
    // An empty newSuperior is not sent.
    virtual LdapOperationResult *modifyDN(
        const QString &dn, const QString &newRdn, bool deleteOldRdn, const QString &newSuperior)
        = 0;
    // Null, with nothing sent, when the attribute of a change has no values.
    virtual LdapOperationResult *modify(const QString &dn, const QList<LdapModifyOption> &changes) = 0;

    virtual State state() const = 0;

signals:
    // Emitted once for each change of state.
    void stateChanged();

protected:
    explicit LdapClient(QObject *parent);
};
