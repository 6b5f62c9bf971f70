#pragma once

#include "handlers/registration/EmailAddressVerificationData.h"
#include "peers/BoundedLruTable.h"
#include "peers/PeerKey.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <list>

class QTimer;

namespace network_message_processor_impl {

// The server-wide store of pending e-mail verification codes, one per server (a child of it,
// made on first use). Each code is bound to a user name and an address; a new code for either
// replaces the old one, so a name or an address never has two live codes. A code lives for
// the code lifetime: find no longer sees it afterwards, and the sweep, which runs on a timer
// and before every new code, removes it.
//
// It also keeps the server from mailing anyone without limit: at most a few codes per
// recipient address (letter case ignored) per quarter of an hour, and a number of codes per
// peer (PeerKey) per hour. Every table is bounded and every call costs the same whatever the
// pool holds: codes are found by name and by address, the sweep takes them from the old end.
//
// Main thread only.
class EmailAddressVerificationDataPool : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultCodeLifetimeMillis = 300000;
    static constexpr int DefaultSweepIntervalMillis = 10000;
    static constexpr int MaxCodesPerRecipientAddress = 3;
    static constexpr qint64 RecipientAddressWindowMillis = 15 * 60 * 1000;
    static constexpr int MaxCodesPerPeer = 20;
    static constexpr qint64 PeerWindowMillis = 60 * 60 * 1000;
    // The most recipients and peers whose counts are kept (the least recently used give way)
    // and the most live codes (the oldest give way).
    static constexpr int MaxTrackedRecipientAddresses = 65536;
    static constexpr int MaxTrackedPeers = 65536;
    static constexpr int MaxEntries = 100000;

    // The owner's pool, made as its child (with its sweep timer running) when it has none.
    static EmailAddressVerificationDataPool *instance(QObject *owner);

    ~EmailAddressVerificationDataPool() override;

    // Sweeps, removes the entries of the user name or the address, and stores a new code for
    // them; a copy of the new entry.
    EmailAddressVerificationData create(const QString &userName, const QString &emailAddress);
    // The live entry of exactly this user name, or the null value.
    EmailAddressVerificationData find(const QString &userName) const;

    // Whether a code may be mailed to the address at the request of the peer (a null address
    // for requests without a connection, which only the recipient's count limits); an
    // admitted request is counted.
    bool admitCodeRequest(const QString &emailAddress, const QHostAddress &peer);

    int entryCount() const { return int(m_entries.size()); }

    // The current time in UTC milliseconds; the system clock unless replaced.
    void setClock(const std::function<qint64()> &clock);
    void setCodeLifetimeMillis(qint64 codeLifetimeMillis);
    void setSweepIntervalMillis(int sweepIntervalMillis);

public slots:
    // Drops the entries older than the code lifetime.
    void service();

private:
    explicit EmailAddressVerificationDataPool(QObject *owner);

    using Entries = std::list<EmailAddressVerificationData>;

    // Codes admitted in a window that starts with the first of them.
    struct RequestWindow
    {
        qint64 startMillis = 0;
        int count = 0;
    };

    qint64 now() const;
    bool isExpired(const EmailAddressVerificationData &entry, qint64 now) const;
    void remove(Entries::iterator entry);
    static bool admitIn(RequestWindow &window, qint64 now, qint64 windowMillis, int maxCount);

    // Oldest first: issued in this order, so the sweep takes them from the front.
    Entries m_entries;
    QHash<QString, Entries::iterator> m_entriesByUserName;
    QHash<QString, Entries::iterator> m_entriesByEmailAddress;
    QTimer *m_sweepTimer = nullptr;
    std::function<qint64()> m_clock;
    qint64 m_codeLifetimeMillis = DefaultCodeLifetimeMillis;
    // By recipient address in lower case.
    BoundedLruTable<QString, RequestWindow> m_requestsByRecipientAddress {MaxTrackedRecipientAddresses};
    BoundedLruTable<PeerKey, RequestWindow> m_requestsByPeer {MaxTrackedPeers};
};

} // namespace network_message_processor_impl
