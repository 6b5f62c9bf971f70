#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace http_server_core_impl {

// What all connections of one server may make it hold at once: request bodies in memory and
// uploaded parts on disk. Bodies are charged with the bytes they hold, as those arrive (never
// with a declared length), and give them back when their request goes.
//
// Each limit is split in two pools. Small bodies (a declared length of at most the small
// body size, 64 KiB unless set: logins, JSON posts) draw on a reserve of limit / ReserveDivisor that larger
// bodies never take, so that they are served whatever large uploads hold. Larger bodies draw on the rest.
// Within a pool a holder (a peer: its PeerKey text, an IPv4 address or an IPv6 /64 prefix;
// and an account once the application has named it) holds
// at most limit / ShareDivisor, and never more than its fair part of what is left: after a
// charge it holds at most (free + held) / (other holders + 1), so that once a pool fills, each
// newcomer may still take its part of what the others leave, while those that hold more than
// their part wait until others have gone.
//
// The spool never fills its disk: the free space of the spool's filesystem, less a floor
// (a tenth of the filesystem or 2 GiB, whichever is larger, unless set), bounds it too. The
// free space is read again after each SpoolProbeBytes charged or each second.
class HttpServerBudget : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Memory, Spool };
    enum class Pool { Small, Large };
    // The most that one address or one account may hold of a pool: a quarter of the limit.
    static constexpr int ShareDivisor = 4;
    // The part of each limit kept for small bodies.
    static constexpr int ReserveDivisor = 8;
    static constexpr qint64 SpoolProbeBytes = 1048576;
    static constexpr int SpoolProbeIntervalMs = 1000;

    // Free bytes of the spool's filesystem and its size; -1 when unknown.
    using DiskProbe = std::function<void(qint64 *freeBytes, qint64 *totalBytes)>;

    HttpServerBudget(qint64 memoryLimit, qint64 spoolLimit);

    void setLimits(qint64 memoryLimit, qint64 spoolLimit);
    // A body with a declared length up to this draws on the reserve.
    void setSmallBodySize(qint64 size) { m_smallBodySize = size; }
    // The folder whose filesystem holds the spool (empty: the system's temporary folder), and
    // the free space kept on it (negative: the default floor).
    void setSpoolFolder(const QString &folder, qint64 freeSpaceFloor);
    // Tests replace how the free space is read.
    void setDiskProbe(const DiskProbe &probe);

    Pool poolFor(qint64 declaredSize) const;
    qint64 limit(Kind kind) const;
    qint64 poolLimit(Kind kind, Pool pool) const;
    qint64 shareLimit(Kind kind) const;
    // Held in both pools.
    qint64 inUse(Kind kind) const;
    qint64 inUse(Kind kind, Pool pool) const;
    qint64 inUseBy(Kind kind, const QString &holder) const;
    // The most that the peer (PeerKey::toString) and the account, when not empty, may be
    // charged now in the pool.
    qint64 available(Kind kind, const QString &peer, const QString &account, Pool pool = Pool::Large);
    // Charges the amount when all of it fits; false leaves everything unchanged.
    bool tryCharge(
        Kind kind, qint64 amount, const QString &peer, const QString &account, Pool pool = Pool::Large);
    void discharge(
        Kind kind, qint64 amount, const QString &peer, const QString &account, Pool pool = Pool::Large);

signals:
    // Something was given back: a reader waiting for memory may try again.
    void released();

private:
    struct Ledger
    {
        qint64 inUse = 0;
        // Per peer ("peer:" + peer key) and per account ("account:" + name).
        QHash<QString, qint64> byHolder;
        int peerHolders = 0;
        int accountHolders = 0;
    };

    Ledger &ledger(Kind kind, Pool pool) { return m_ledgers[int(kind) * 2 + int(pool)]; }
    const Ledger &ledger(Kind kind, Pool pool) const { return m_ledgers[int(kind) * 2 + int(pool)]; }
    void add(Ledger &ledger, const QString &holder, bool isAccount, qint64 amount);
    qint64 holderRoom(
        const Ledger &ledger, qint64 free, qint64 share, const QString &holder, bool isAccount) const;
    // What the spool's disk still takes above its floor.
    qint64 diskRoom();

    qint64 m_limits[2];
    qint64 m_smallBodySize = 65536;
    Ledger m_ledgers[4];
    QString m_spoolFolder;
    qint64 m_freeSpaceFloor = -1;
    DiskProbe m_diskProbe;
    QElapsedTimer m_diskProbeClock;
    qint64 m_diskFree = -1;
    qint64 m_diskTotal = -1;
    qint64 m_spoolChargedSinceProbe = 0;
};

// What one request's body holds of a budget, charged as its bytes arrive and given back when
// this object goes (it is a child of the request).
class HttpBudgetCharge : public QObject
{
    Q_OBJECT

public:
    // The declared length (negative: none) chooses the pool the body draws on.
    HttpBudgetCharge(const std::shared_ptr<HttpServerBudget> &budget, HttpServerBudget::Kind kind,
        const QString &peer, QObject *parent, qint64 declaredSize = -1);
    ~HttpBudgetCharge() override;

    // The account whose share the body counts against too; only before the first charge.
    void setAccount(const QString &account);
    qint64 charged() const { return m_charged; }
    HttpServerBudget::Pool pool() const { return m_pool; }
    qint64 available() const;
    // Charges the amount when it fits; false (and waiting() true) when it does not.
    bool charge(qint64 amount);
    // Gives back what was charged beyond the bytes the body holds.
    void settle(qint64 held);
    // Set while the body waits for a charge that did not fit.
    bool isWaiting() const { return m_isWaiting; }
    void setWaiting(bool waiting) { m_isWaiting = waiting; }

private:
    std::shared_ptr<HttpServerBudget> m_budget;
    HttpServerBudget::Kind m_kind;
    HttpServerBudget::Pool m_pool;
    QString m_peer;
    QString m_account;
    qint64 m_charged = 0;
    bool m_isWaiting = false;
};

} // namespace http_server_core_impl
