#pragma once

#include "handlers/registration/EmailAddressVerificationData.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>

class QTimer;

namespace network_message_processor_impl {

// The server-wide store of pending e-mail verification codes, one per server (a child of it,
// made on first use). Each code is bound to a user name and an address; a new code for either
// replaces the old one, so a name or an address never has two live codes. A code lives for
// the code lifetime: find no longer sees it afterwards, and the sweep, which runs on a timer
// and before every new code, removes it.
//
// It also keeps the server from mailing any address without limit: at most one code per
// address (letter case ignored) per minute and a number of codes per peer address per hour.
//
// Main thread only.
class EmailAddressVerificationDataPool : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultCodeLifetimeMillis = 300000;
    static constexpr int DefaultSweepIntervalMillis = 10000;
    static constexpr qint64 SameAddressIntervalMillis = 60000;
    static constexpr int MaxCodesPerPeerAddressPerHour = 20;

    // The owner's pool, made as its child (with its sweep timer running) when it has none.
    static EmailAddressVerificationDataPool *instance(QObject *owner);

    ~EmailAddressVerificationDataPool() override;

    // Sweeps, removes the entries of the user name or the address, and stores a new code for
    // them; a copy of the new entry.
    EmailAddressVerificationData create(const QString &userName, const QString &emailAddress);
    // The live entry of exactly this user name, or the null value.
    EmailAddressVerificationData find(const QString &userName) const;

    // Whether a code may be mailed to the address at the request of the peer (its IP address
    // as text; empty for requests without a connection); an admitted request is counted.
    bool admitCodeRequest(const QString &emailAddress, const QString &peerAddress);

    int entryCount() const { return m_entries.size(); }

    // The current time in UTC milliseconds; the system clock unless replaced.
    void setClock(const std::function<qint64()> &clock);
    void setCodeLifetimeMillis(qint64 codeLifetimeMillis);
    void setSweepIntervalMillis(int sweepIntervalMillis);

public slots:
    // Drops the entries older than the code lifetime and the request records that no longer
    // limit anything.
    void service();

private:
    explicit EmailAddressVerificationDataPool(QObject *owner);

    qint64 now() const;
    bool isExpired(const EmailAddressVerificationData &entry, qint64 now) const;

    QList<EmailAddressVerificationData> m_entries;
    QTimer *m_sweepTimer = nullptr;
    std::function<qint64()> m_clock;
    qint64 m_codeLifetimeMillis = DefaultCodeLifetimeMillis;
    // The time of the last admitted request, by address in lower case.
    QHash<QString, qint64> m_lastRequestByEmailAddress;
    // The times of the admitted requests of the last hour, by peer address; at most the limit.
    QHash<QString, QList<qint64>> m_requestTimesByPeerAddress;
};

} // namespace network_message_processor_impl
