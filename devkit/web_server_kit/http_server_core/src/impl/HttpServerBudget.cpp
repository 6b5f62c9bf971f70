/*
 * Keeps account of the bytes that request bodies hold in memory and in the spool, in one ledger
 * per kind and pool. HttpBudgetCharge remembers its kind, pool, peer and account and passes them
 * with each call, so that bytes return to the ledger they came from. A charge is granted only when
 * the pool, the disk (for the spool), the peer and any named account all have room for it. Giving
 * bytes back emits released(), which lets waiting bodies try again.
 */
#include "HttpServerBudget.h"

#include <QDir>
#include <QStorageInfo>

namespace http_server_core_impl {

namespace {

// The prefixes keep a peer and an account with the same text apart, as both live in the one
// byHolder hash.
QString httpBudgetPeerKey(const QString &peer)
{
    return QStringLiteral("peer:") + peer;
}

QString httpBudgetAccountKey(const QString &account)
{
    return QStringLiteral("account:") + account;
}

// The free space a spool keeps on its filesystem unless told otherwise.
constexpr qint64 httpBudgetMinimumDiskFloor = Q_INT64_C(2147483648);
constexpr int httpBudgetDiskFloorDivisor = 10;

} // namespace

HttpServerBudget::HttpServerBudget(qint64 memoryLimit, qint64 spoolLimit)
    : m_limits {memoryLimit, spoolLimit}
{
    // The folder is looked up at each probe, so a later setSpoolFolder() needs no new probe
    // function.
    m_diskProbe = [this](qint64 *freeBytes, qint64 *totalBytes) {
        const QStorageInfo storage(m_spoolFolder.isEmpty() ? QDir::tempPath() : m_spoolFolder);
        *freeBytes = storage.isValid() ? storage.bytesAvailable() : -1;
        *totalBytes = storage.isValid() ? storage.bytesTotal() : -1;
    };
}

// Charges already made stay. When a new limit lies below what is in use, available() returns 0
// until enough has been given back.
void HttpServerBudget::setLimits(qint64 memoryLimit, qint64 spoolLimit)
{
    m_limits[int(Kind::Memory)] = memoryLimit;
    m_limits[int(Kind::Spool)] = spoolLimit;
}

void HttpServerBudget::setSpoolFolder(const QString &folder, qint64 freeSpaceFloor)
{
    m_spoolFolder = folder;
    m_freeSpaceFloor = freeSpaceFloor;
    // Forgetting the last reading makes the next spool query probe the new folder's filesystem.
    m_diskFree = -1;
    m_diskProbeClock.invalidate();
}

void HttpServerBudget::setDiskProbe(const DiskProbe &probe)
{
    m_diskProbe = probe;
    m_diskFree = -1;
    m_diskProbeClock.invalidate();
}

HttpServerBudget::Pool HttpServerBudget::poolFor(qint64 declaredSize) const
{
    // A negative size means that no length was declared; such a body may grow large and so goes to
    // the large pool.
    return declaredSize >= 0 && declaredSize <= m_smallBodySize ? Pool::Small : Pool::Large;
}

qint64 HttpServerBudget::limit(Kind kind) const
{
    return m_limits[int(kind)];
}

qint64 HttpServerBudget::poolLimit(Kind kind, Pool pool) const
{
    // With a limit of 1000 the small pool gets 125 and the large one 875; what the division rounds
    // off goes to the large pool.
    const qint64 reserve = m_limits[int(kind)] / ReserveDivisor;
    return pool == Pool::Small ? reserve : m_limits[int(kind)] - reserve;
}

qint64 HttpServerBudget::shareLimit(Kind kind) const
{
    return m_limits[int(kind)] / ShareDivisor;
}

qint64 HttpServerBudget::inUse(Kind kind) const
{
    return ledger(kind, Pool::Small).inUse + ledger(kind, Pool::Large).inUse;
}

qint64 HttpServerBudget::inUse(Kind kind, Pool pool) const
{
    return ledger(kind, pool).inUse;
}

qint64 HttpServerBudget::inUseBy(Kind kind, const QString &holder) const
{
    return ledger(kind, Pool::Small).byHolder.value(holder)
        + ledger(kind, Pool::Large).byHolder.value(holder);
}

// Works out how much more one holder may take. With 600 free, a share of 250, and two peers of
// which this one holds 100, its fair part is (600 + 100) / 2 = 350; the share is smaller, so 150
// remain. The result is negative for a holder already above its part, which available() turns into
// 0.
qint64 HttpServerBudget::holderRoom(
    const Ledger &ledger, qint64 free, qint64 share, const QString &holder, bool isAccount) const
{
    const qint64 held = ledger.byHolder.value(holder);
    const int holders = isAccount ? ledger.accountHolders : ledger.peerHolders;
    // A holder that already has bytes is in the count, so it is taken out here and added back once
    // below as the + 1; a newcomer is added the same way.
    const int others = holders - (held > 0 ? 1 : 0);
    const qint64 fairPart = (free + held) / (others + 1);
    return qMin(share, fairPart) - held;
}

qint64 HttpServerBudget::diskRoom()
{
    const bool isDue = m_diskFree < 0 || !m_diskProbeClock.isValid()
        || m_diskProbeClock.elapsed() >= SpoolProbeIntervalMs || m_spoolChargedSinceProbe >= SpoolProbeBytes;
    if (isDue) {
        qint64 freeBytes = -1;
        qint64 totalBytes = -1;
        m_diskProbe(&freeBytes, &totalBytes);
        m_diskFree = freeBytes;
        m_diskTotal = totalBytes;
        m_spoolChargedSinceProbe = 0;
        m_diskProbeClock.start();
    }
    if (m_diskFree < 0) {
        // A filesystem that cannot be read takes nothing.
        return 0;
    }
    // By default a filesystem of 100 GiB keeps 10 GiB free, and one of 10 GiB keeps 2 GiB, as its
    // tenth would be less.
    const qint64 floor = m_freeSpaceFloor >= 0
        ? m_freeSpaceFloor
        : qMax(httpBudgetMinimumDiskFloor, qMax<qint64>(0, m_diskTotal) / httpBudgetDiskFloorDivisor);
    // Charges since the last probe are subtracted because that reading was taken before them.
    // Discharges are not added back, so the room they make shows only after the next probe.
    return m_diskFree - m_spoolChargedSinceProbe - floor;
}

qint64 HttpServerBudget::available(Kind kind, const QString &peer, const QString &account, Pool pool)
{
    const Ledger &entries = ledger(kind, pool);
    qint64 free = poolLimit(kind, pool) - entries.inUse;
    if (kind == Kind::Spool) {
        free = qMin(free, diskRoom());
    }
    if (free <= 0) {
        return 0;
    }
    // A quarter of the limit is more than the eighth reserved for small bodies, so in the small
    // pool the pool's own size is the cap.
    const qint64 share = qMin(shareLimit(kind), poolLimit(kind, pool));
    qint64 left = qMin(free, holderRoom(entries, free, share, httpBudgetPeerKey(peer), false));
    if (!account.isEmpty()) {
        left = qMin(left, holderRoom(entries, free, share, httpBudgetAccountKey(account), true));
    }
    return qMax<qint64>(0, left);
}

bool HttpServerBudget::tryCharge(
    Kind kind, qint64 amount, const QString &peer, const QString &account, Pool pool)
{
    // The amount is checked against peer and account together before anything is changed, so a
    // refusal leaves no partial charge to undo.
    if (amount < 0 || amount > available(kind, peer, account, pool)) {
        return false;
    }
    Ledger &entries = ledger(kind, pool);
    entries.inUse += amount;
    if (kind == Kind::Spool) {
        m_spoolChargedSinceProbe += amount;
    }
    add(entries, httpBudgetPeerKey(peer), false, amount);
    if (!account.isEmpty()) {
        add(entries, httpBudgetAccountKey(account), true, amount);
    }
    return true;
}

void HttpServerBudget::discharge(
    Kind kind, qint64 amount, const QString &peer, const QString &account, Pool pool)
{
    if (amount <= 0) {
        return;
    }
    Ledger &entries = ledger(kind, pool);
    entries.inUse = qMax<qint64>(0, entries.inUse - amount);
    add(entries, httpBudgetPeerKey(peer), false, -amount);
    if (!account.isEmpty()) {
        add(entries, httpBudgetAccountKey(account), true, -amount);
    }
    emit released();
}

// An entry exists only while its holder has bytes, and the counters change only with an insert or
// an erase. They thus match the number of entries, which holderRoom() divides by.
void HttpServerBudget::add(Ledger &ledger, const QString &holder, bool isAccount, qint64 amount)
{
    int &holders = isAccount ? ledger.accountHolders : ledger.peerHolders;
    const auto found = ledger.byHolder.find(holder);
    const qint64 before = found == ledger.byHolder.end() ? 0 : found.value();
    const qint64 total = before + amount;
    if (total <= 0) {
        if (found != ledger.byHolder.end()) {
            ledger.byHolder.erase(found);
            --holders;
        }
    } else if (found == ledger.byHolder.end()) {
        ledger.byHolder.insert(holder, total);
        ++holders;
    } else {
        found.value() = total;
    }
}

HttpBudgetCharge::HttpBudgetCharge(const std::shared_ptr<HttpServerBudget> &budget,
    HttpServerBudget::Kind kind, const QString &peer, QObject *parent, qint64 declaredSize)
    : QObject(parent)
    , m_budget(budget)
    , m_kind(kind)
    , m_pool(budget->poolFor(declaredSize))
    , m_peer(peer)
{ }

// A body that holds nothing passes 0, which discharge() ignores without emitting released().
HttpBudgetCharge::~HttpBudgetCharge()
{
    m_budget->discharge(m_kind, m_charged, m_peer, m_account, m_pool);
}

void HttpBudgetCharge::setAccount(const QString &account)
{
    // Once bytes are charged the account is fixed, since giving them back under another name would
    // leave the first account's entry standing.
    if (m_charged == 0) {
        m_account = account;
    }
}

qint64 HttpBudgetCharge::available() const
{
    return m_budget->available(m_kind, m_peer, m_account, m_pool);
}

bool HttpBudgetCharge::charge(qint64 amount)
{
    if (!m_budget->tryCharge(m_kind, amount, m_peer, m_account, m_pool)) {
        m_isWaiting = true;
        return false;
    }
    m_charged += amount;
    m_isWaiting = false;
    return true;
}

void HttpBudgetCharge::settle(qint64 held)
{
    const qint64 excess = m_charged - qMax<qint64>(0, held);
    if (excess > 0) {
        // Lowered before the discharge, because released() is emitted inside it and a slot may
        // look at or charge this same object.
        m_charged -= excess;
        m_budget->discharge(m_kind, excess, m_peer, m_account, m_pool);
    }
}

} // namespace http_server_core_impl
