/*
 * Keeps account of the bytes and reservations that connections hold per peer, per account and for
 * the whole server, and decides which waiting connections may go on. Changes pass through
 * changeLocked, which moves the totals and groups, sees whether a load has come down to its bound,
 * and then has wakeWaitersLocked go through the queue. A connection joins the groups of its peer
 * and account only while it holds, reserves or waits for something or has the allowance, so idle
 * ones leave no entries. One mutex guards the groups, the queue and the private state of the
 * holdings: public methods lock it, and the rest expect it held.
 */
#include "impl/TcpOutputLedger.h"

#include "impl/TcpOutputHolding.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace tcp_connection_impl {

TcpOutputLedger::TcpOutputLedger(const Bounds &bounds)
    : m_bounds(bounds)
{ }

TcpOutputLedger::~TcpOutputLedger() = default;

// Counts bytes alone; reservations come on top only in totalLoad().
qint64 TcpOutputLedger::total() const
{
    QMutexLocker locker(&m_mutex);
    return m_total;
}

qint64 TcpOutputLedger::peakTotal() const
{
    QMutexLocker locker(&m_mutex);
    return m_peakTotal;
}

// Looks the peer up with find, since operator[] would leave an empty entry behind that no
// connection has joined and none would erase.
qint64 TcpOutputLedger::byPeer(const PeerKey &peer) const
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_byPeer.find(peer);
    return found != m_byPeer.end() ? found->second.held : 0;
}

qint64 TcpOutputLedger::byAccount(const QString &account) const
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_byAccount.find(account);
    return found != m_byAccount.end() ? found->second.held : 0;
}

qint64 TcpOutputLedger::peakOfOnePeer() const
{
    QMutexLocker locker(&m_mutex);
    return m_peakOfOnePeer;
}

qint64 TcpOutputLedger::peakOfOneAccount() const
{
    QMutexLocker locker(&m_mutex);
    return m_peakOfOneAccount;
}

int TcpOutputLedger::messagesInFlightOfAccount(const QString &account) const
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_byAccount.find(account);
    return found != m_byAccount.end() ? found->second.reservations + found->second.lightMessages : 0;
}

int TcpOutputLedger::messagesInFlightOfPeer(const PeerKey &peer) const
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_byPeer.find(peer);
    return found != m_byPeer.end() ? found->second.reservations + found->second.lightMessages : 0;
}

qint64 TcpOutputLedger::loadOfPeer(const PeerKey &peer) const
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_byPeer.find(peer);
    return found != m_byPeer.end() ? loadLocked(&found->second) : 0;
}

qint64 TcpOutputLedger::totalLoad() const
{
    QMutexLocker locker(&m_mutex);
    return totalLoadLocked();
}

int TcpOutputLedger::allowanceCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_allowanceCount;
}

qint64 TcpOutputLedger::allowancesTaken() const
{
    QMutexLocker locker(&m_mutex);
    return m_allowancesTaken;
}

int TcpOutputLedger::waiterCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_waiters.size());
}

// A peer and an account count one entry each, so a single busy connection that is logged in gives
// 2.
int TcpOutputLedger::entryCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_byPeer.size() + m_byAccount.size());
}

qint64 TcpOutputLedger::wokenCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_wokenCount;
}

quint64 TcpOutputLedger::changeCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_changeCount;
}

// The caller reads changeCount() first, then looks at the state, then waits with that number: a
// change in between makes the counts differ, and the call returns at once instead of missing it.
// Returns false only when the deadline passed without a change.
bool TcpOutputLedger::waitForChangeAfter(quint64 changeCount, QDeadlineTimer deadline) const
{
    QMutexLocker locker(&m_mutex);
    ++m_changeWaiters;
    // The wait releases the mutex while it sleeps. The count is compared again after each wake-up,
    // so a wake-up without a change goes back to sleep, and a timeout ends the loop.
    while (m_changeCount == changeCount && m_changed.wait(&m_mutex, deadline)) { }
    --m_changeWaiters;
    return m_changeCount != changeCount;
}

void TcpOutputLedger::noteChangeLocked()
{
    ++m_changeCount;
    // Every change of the connections passes here: the condition is woken only for a waiter.
    if (m_changeWaiters > 0)
        m_changed.wakeAll();
}

// Makes the group if this is the peer's first active connection. The holding keeps the returned
// pointer, so the map must leave its elements in place when others are added or erased.
TcpOutputLedger::Group *TcpOutputLedger::joinPeer(const PeerKey &peer)
{
    Group &group = m_byPeer[peer];
    ++group.holdings;
    return &group;
}

TcpOutputLedger::Group *TcpOutputLedger::joinAccount(const QString &account)
{
    Group &group = m_byAccount[account];
    ++group.holdings;
    return &group;
}

// The last connection to leave erases the group, and pointers to it die with it. A holding must
// therefore have taken its bytes, reservations and allowance out before.
void TcpOutputLedger::leavePeer(const PeerKey &peer)
{
    const auto found = m_byPeer.find(peer);
    if (found != m_byPeer.end() && --found->second.holdings == 0) {
        m_byPeer.erase(found);
    }
}

void TcpOutputLedger::leaveAccount(const QString &account)
{
    const auto found = m_byAccount.find(account);
    if (found != m_byAccount.end() && --found->second.holdings == 0) {
        m_byAccount.erase(found);
    }
}

// May be called again at no cost: a group already joined is not counted twice. Joining adds no
// figures; changeLocked adds them afterwards.
void TcpOutputLedger::attachLocked(TcpOutputHolding *holding)
{
    if (holding->m_peerGroup == nullptr) {
        holding->m_peerGroup = joinPeer(holding->m_peer);
    }
    if (holding->m_accountGroup == nullptr && !holding->m_account.isEmpty()) {
        holding->m_accountGroup = joinAccount(holding->m_account);
    }
}

void TcpOutputLedger::detachIfIdleLocked(TcpOutputHolding *holding)
{
    if (isIdleLocked(holding)) {
        detachLocked(holding);
    }
}

void TcpOutputLedger::detachLocked(TcpOutputHolding *holding)
{
    if (holding->m_peerGroup != nullptr) {
        // Cleared before leavePeer, which may destroy the group it points to.
        holding->m_peerGroup = nullptr;
        leavePeer(holding->m_peer);
    }
    if (holding->m_accountGroup != nullptr) {
        holding->m_accountGroup = nullptr;
        leaveAccount(holding->m_account);
    }
}

// The allowance keeps a holding attached because its groups point back to it as their
// allowanceHolder.
bool TcpOutputLedger::isIdleLocked(const TcpOutputHolding *holding) const
{
    return holdsNothingLocked(holding) && !holding->m_isWaiting && !holding->m_hasAllowance;
}

const TcpOutputLedger::Group *TcpOutputLedger::peerGroupLocked(const TcpOutputHolding *holding) const
{
    if (holding->m_peerGroup != nullptr) {
        return holding->m_peerGroup;
    }
    // An idle connection has no group of its own to hand, yet it is judged against what others of
    // the same peer hold, so the group is looked up without joining it.
    const auto found = m_byPeer.find(holding->m_peer);
    return found != m_byPeer.end() ? &found->second : nullptr;
}

const TcpOutputLedger::Group *TcpOutputLedger::accountGroupLocked(const TcpOutputHolding *holding) const
{
    if (holding->m_accountGroup != nullptr || holding->m_account.isEmpty()) {
        return holding->m_accountGroup;
    }
    const auto found = m_byAccount.find(holding->m_account);
    return found != m_byAccount.end() ? &found->second : nullptr;
}

// With 300 bytes held and 2 reservations of 100 each, the load is 500. The count is widened first
// so that the product is formed in 64 bits.
qint64 TcpOutputLedger::loadLocked(const Group *group) const
{
    return group->held + qint64(group->reservations) * m_bounds.reservedPerMessage;
}

qint64 TcpOutputLedger::totalLoadLocked() const
{
    return m_total + m_reservations * m_bounds.reservedPerMessage;
}

// Applies the change to the totals, the groups and the holding's counters, but not to m_parts: the
// caller has to set those before the call, because the checks for an empty or drained holding read
// them. The holding may have left its groups when this returns.
void TcpOutputLedger::changeLocked(TcpOutputHolding *holding, const Change &change)
{
    // Whether a figure falls from above its bound to it: only then may a waiter go on.
    const auto fallsToBound
        = [](qint64 before, qint64 after, qint64 bound) { return before > bound && after <= bound; };
    noteChangeLocked();
    const bool changesGroups = change.bytes != 0 || change.reservations != 0 || change.lightMessages != 0;
    if (!changesGroups && change.outputs == 0) {
        return;
    }
    // An output on its way counts for its connection alone (it holds something meanwhile): an
    // event sent to a thousand idle connections makes no entries for their peers and accounts
    // in the sending turn; its bytes join them once its worker has taken it.
    if (changesGroups) {
        attachLocked(holding);
    }
    // Loads are compared, not bytes, since an answer may turn a reservation into bytes. With a
    // bound of 100, going from 120 to 100 makes room; going from 90 to 80 does not, as nobody was
    // held back by that bound.
    const qint64 totalBefore = totalLoadLocked();
    m_total += change.bytes;
    m_reservations += change.reservations;
    bool hasRoomCome = fallsToBound(totalBefore, totalLoadLocked(), m_bounds.total);
    m_peakTotal = qMax(m_peakTotal, m_total);
    Q_ASSERT(m_total >= 0);
    Q_ASSERT(m_reservations >= 0);
    const auto changeGroup = [&](Group *group, qint64 bound, qint64 *peak) {
        const qint64 before = loadLocked(group);
        group->held += change.bytes;
        group->reservations += change.reservations;
        group->lightMessages += change.lightMessages;
        hasRoomCome = fallsToBound(before, loadLocked(group), bound) || hasRoomCome;
        *peak = qMax(*peak, group->held);
    };
    if (Group *peer = holding->m_peerGroup) {
        changeGroup(peer, m_bounds.perPeer, &m_peakOfOnePeer);
    }
    if (Group *account = holding->m_accountGroup) {
        changeGroup(account, m_bounds.perAccount, &m_peakOfOneAccount);
    }
    holding->m_reservations += change.reservations;
    Q_ASSERT(holding->m_reservations >= 0);
    holding->m_lightMessagesInFlight += change.lightMessages;
    Q_ASSERT(holding->m_lightMessagesInFlight >= 0);
    holding->m_outputsOnTheirWay += change.outputs;
    Q_ASSERT(holding->m_outputsOnTheirWay >= 0);
    // Judged by the parts of the change, not their sum: a reservation may end in the same change
    // that adds bytes.
    const bool hasFallen
        = change.bytes < 0 || change.reservations < 0 || change.lightMessages < 0 || change.outputs < 0;
    // giveAllowanceBackLocked stands first in its condition because || would otherwise skip it and
    // the allowance would stay taken. In the other branch a light message needs only the present
    // load to fit: with a bound of 100, a load of 80 lets it go, while a page reserving 50 waits
    // until the load is 50.
    if (hasFallen && holdsNothingLocked(holding)) {
        // Its allowance ends here; a waiter that comes to hold nothing may take a free one.
        hasRoomCome = giveAllowanceBackLocked(holding) || holding->m_isWaiting || hasRoomCome;
    } else if (hasFallen && holding->m_isWaiting
        && fitsOwnBoundLocked(
            holding, holding->m_isWaitingWithLightMessage ? 0 : holding->m_waitingReservation)) {
        // It drained enough for the message it waits with.
        hasRoomCome = true;
    }
    if (hasRoomCome) {
        wakeWaitersLocked();
    }
    detachIfIdleLocked(holding);
}

// A load equal to its bound still fits. A missing group holds nothing and so cannot be over.
bool TcpOutputLedger::fitsLocked(const TcpOutputHolding *holding) const
{
    if (totalLoadLocked() > m_bounds.total) {
        return false;
    }
    const Group *peer = peerGroupLocked(holding);
    const Group *account = accountGroupLocked(holding);
    return (peer == nullptr || loadLocked(peer) <= m_bounds.perPeer)
        && (account == nullptr || loadLocked(account) <= m_bounds.perAccount);
}

qint64 TcpOutputLedger::ownLoadLocked(const TcpOutputHolding *holding) const
{
    // The socket's copies are a fixed margin beside the own bound (see Part::SocketCopies).
    return holding->m_parts[TcpOutputHolding::indexOf(TcpOutputHolding::Part::Unwritten)]
        + holding->m_parts[TcpOutputHolding::indexOf(TcpOutputHolding::Part::HeldForRelease)]
        + reservedBy(holding->m_reservations);
}

// An empty connection passes whatever the message reserves; otherwise a reservation larger than
// perConnection could never go, as no drain would make room for it.
bool TcpOutputLedger::fitsOwnBoundLocked(const TcpOutputHolding *holding, qint64 incoming) const
{
    return holdsNothingLocked(holding) || ownLoadLocked(holding) + incoming <= m_bounds.perConnection;
}

bool TcpOutputLedger::holdsNothingLocked(const TcpOutputHolding *holding) const
{
    return holding->m_parts[0] == 0 && holding->m_parts[1] == 0 && holding->m_parts[2] == 0
        && holding->m_reservations == 0 && holding->m_lightMessagesInFlight == 0
        && holding->m_outputsOnTheirWay == 0;
}

// Differs from holdsNothingLocked in leaving out m_reservations alone: a connection whose pages
// are still being answered holds no output, but it does hold something.
bool TcpOutputLedger::holdsNoOutputLocked(const TcpOutputHolding *holding) const
{
    return holding->m_parts[0] == 0 && holding->m_parts[1] == 0 && holding->m_parts[2] == 0
        && holding->m_lightMessagesInFlight == 0 && holding->m_outputsOnTheirWay == 0;
}

// The peer and the account must both be free, or already be held by this connection. One account
// used from two peers thus gets one allowance, not two.
bool TcpOutputLedger::isAllowanceFreeForLocked(const TcpOutputHolding *holding) const
{
    const auto isFree = [holding](const Group *group) {
        return group == nullptr || group->allowanceHolder == nullptr || group->allowanceHolder == holding;
    };
    return isFree(peerGroupLocked(holding)) && isFree(accountGroupLocked(holding));
}

void TcpOutputLedger::takeAllowanceLocked(TcpOutputHolding *holding)
{
    if (holding->m_hasAllowance) {
        return;
    }
    // An idle connection has to join its groups first, or there would be nowhere to record it as
    // the holder and others could take the allowance too.
    attachLocked(holding);
    holding->m_hasAllowance = true;
    if (holding->m_peerGroup != nullptr) {
        holding->m_peerGroup->allowanceHolder = holding;
    }
    if (holding->m_accountGroup != nullptr) {
        holding->m_accountGroup->allowanceHolder = holding;
    }
    ++m_allowanceCount;
    ++m_allowancesTaken;
}

// Returns whether an allowance was freed, which tells the caller to look at the waiters again. It
// has to run before the holding detaches, as it reaches the groups through the holding's pointers.
bool TcpOutputLedger::giveAllowanceBackLocked(TcpOutputHolding *holding)
{
    if (!holding->m_hasAllowance) {
        return false;
    }
    holding->m_hasAllowance = false;
    for (Group *group : {holding->m_peerGroup, holding->m_accountGroup}) {
        if (group != nullptr && group->allowanceHolder == holding) {
            group->allowanceHolder = nullptr;
        }
    }
    --m_allowanceCount;
    return true;
}

// Goes through the queue from the oldest waiter on, so the oldest that qualifies gets a free
// allowance. Being woken sets no room aside apart from that allowance: several waiters may be
// woken by the same room.
void TcpOutputLedger::wakeWaitersLocked()
{
    // The calls are posted while the lock is held: a waiter leaves the queue under the same
    // lock before its receiver is destroyed, so every receiver here is alive, and its
    // destruction drops the posted call.
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        TcpOutputHolding *holding = it->holding;
        // Held back by its own output, only its own drain lets it on. A message that reserves
        // nothing goes on past the other bounds while the connection holds no output.
        const bool mayLightMessageGo = holding->m_isWaitingWithLightMessage && fitsOwnBoundLocked(holding, 0)
            && (fitsLocked(holding) || holdsNoOutputLocked(holding));
        // One that reserves waits for its login's answer too; it may go past the other bounds on
        // the allowance, kept for it: a connection that comes later does not take it first.
        const auto mayReservationGo = [&] {
            if (!holding->m_isWaitingWithReservation || holding->m_loginsUnanswered > 0
                || !fitsOwnBoundLocked(holding, holding->m_waitingReservation)) {
                return false;
            }
            if (fitsLocked(holding)) {
                return true;
            }
            // Past the bounds only an empty connection may go, and only one per peer and account.
            // One that still holds something is looked at again when it drains.
            if (!holdsNothingLocked(holding) || !isAllowanceFreeForLocked(holding)) {
                return false;
            }
            takeAllowanceLocked(holding);
            return true;
        };
        // The order matters, since mayReservationGo may take the allowance: it is not asked when
        // the light message can go anyway.
        if (!mayLightMessageGo && !mayReservationGo()) {
            ++it;
            continue;
        }
        // The receiver is called by name, so its onOutputRoom must be invokable through Qt's
        // meta-object system. Queued, the call runs from the receiver's event loop and not inside
        // this scan, where taking the ledger's lock again would deadlock.
        QMetaObject::invokeMethod(it->receiver, "onOutputRoom", Qt::QueuedConnection);
        // All waiting flags end together, as one wake-up serves both kinds of message. They must
        // be cleared before the idle check below, which keeps a waiting holding attached.
        holding->m_isWaiting = false;
        holding->m_isWaitingWithLightMessage = false;
        holding->m_isWaitingWithReservation = false;
        ++m_wokenCount;
        it = m_waiters.erase(it);
        noteChangeLocked();
        // A waiter that was woken while it holds nothing leaves its groups until its next
        // message goes on (then it joins them again, with what that message reserves).
        detachIfIdleLocked(holding);
    }
}

// Takes out the queue entry only: the holding's waiting flags and groups stay as they are for the
// caller to settle. Does nothing if the holding is not queued.
void TcpOutputLedger::removeWaiterLocked(const TcpOutputHolding *holding)
{
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
        if (it->holding == holding) {
            m_waiters.erase(it);
            noteChangeLocked();
            return;
        }
    }
}

// Does not look for an earlier entry, so the caller queues a holding once. The caller also sets
// m_isWaiting and what is waited for; without them the scan would pass the entry over and an idle
// check would detach the holding.
void TcpOutputLedger::addWaiterLocked(QObject *receiver, TcpOutputHolding *holding)
{
    attachLocked(holding);
    m_waiters.push_back(Waiter {receiver, holding});
    noteChangeLocked();
}

} // namespace tcp_connection_impl
