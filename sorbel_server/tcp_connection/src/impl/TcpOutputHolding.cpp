#include "impl/TcpOutputHolding.h"

#include <QMutexLocker>

namespace tcp_connection_impl {

TcpOutputHolding::TcpOutputHolding(std::shared_ptr<TcpOutputLedger> ledger, const PeerKey &peer)
    : m_ledger(std::move(ledger))
    , m_peer(peer)
{
    // It joins its peer's group (and its account's) once it holds or waits for something.
}

TcpOutputHolding::~TcpOutputHolding()
{
    QMutexLocker locker(&m_ledger->m_mutex);
    if (m_isWaiting) {
        m_isWaiting = false;
        m_ledger->removeWaiterLocked(this);
    }
    // Everything goes back at once, the allowance with it; whoever waited for it is woken.
    const qint64 held = m_parts[0] + m_parts[1] + m_parts[2];
    m_parts[0] = 0;
    m_parts[1] = 0;
    m_parts[2] = 0;
    m_reservingOutputs.clear();
    m_ledger->changeLocked(this,
        {.bytes = -held,
            .reservations = -m_reservations,
            .lightMessages = -m_lightMessagesInFlight,
            .outputs = -m_outputsOnTheirWay});
    if (m_ledger->giveAllowanceBackLocked(this)) {
        m_ledger->wakeWaitersLocked();
    }
    m_ledger->detachLocked(this);
}

QString TcpOutputHolding::account() const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_account;
}

void TcpOutputHolding::setAccount(const QString &account)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    // The account a login brings is known now: what waited for the login is judged against it.
    const bool endsLoginWait = !account.isEmpty() && m_loginsUnanswered > 0 && m_isWaiting;
    if (!account.isEmpty()) {
        m_loginsUnanswered = 0;
    }
    if (account == m_account) {
        if (endsLoginWait) {
            m_ledger->noteChangeLocked();
            m_ledger->wakeWaitersLocked();
        }
        return;
    }
    // The allowance was taken for its peer and its old account: it is given back first (whoever
    // waits for it may take it), so that the account it joins, whose allowance another
    // connection may keep, never has two connections past its bounds.
    bool hasRoomCome = m_ledger->giveAllowanceBackLocked(this);
    if (hasRoomCome) {
        m_ledger->noteChangeLocked();
        m_ledger->detachIfIdleLocked(this);
    }
    const qint64 held = m_parts[0] + m_parts[1] + m_parts[2];
    if (m_accountGroup != nullptr) {
        // Given back under the old account (which may make room there), taken under the new.
        const qint64 bound = m_ledger->m_bounds.perAccount;
        const qint64 before = m_ledger->loadLocked(m_accountGroup);
        m_accountGroup->held -= held;
        m_accountGroup->reservations -= m_reservations;
        m_accountGroup->lightMessages -= m_lightMessagesInFlight;
        hasRoomCome = (before > bound && m_ledger->loadLocked(m_accountGroup) <= bound) || hasRoomCome;
        m_ledger->leaveAccount(m_account);
        m_accountGroup = nullptr;
    }
    m_account = account;
    // An idle holding joins the account's group only once it holds or waits for something.
    if (!m_account.isEmpty() && m_peerGroup != nullptr) {
        m_accountGroup = m_ledger->joinAccount(m_account);
        m_accountGroup->held += held;
        m_accountGroup->reservations += m_reservations;
        m_accountGroup->lightMessages += m_lightMessagesInFlight;
        m_ledger->m_peakOfOneAccount = qMax(m_ledger->m_peakOfOneAccount, m_accountGroup->held);
    }
    if (endsLoginWait) {
        m_ledger->noteChangeLocked();
    }
    if (hasRoomCome || endsLoginWait) {
        m_ledger->wakeWaitersLocked();
    }
}

void TcpOutputHolding::report(Part part, qint64 bytes)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    qint64 &reported = m_parts[indexOf(part)];
    const qint64 delta = bytes - reported;
    reported = bytes;
    m_ledger->changeLocked(this, {.bytes = delta});
}

qint64 TcpOutputHolding::held() const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_parts[0] + m_parts[1] + m_parts[2];
}

qint64 TcpOutputHolding::held(Part part) const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_parts[indexOf(part)];
}

bool TcpOutputHolding::hasRoomOrWait(QObject *receiver)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    if (m_ledger->fitsLocked(this)) {
        return true;
    }
    m_waitingReservation = 0;
    m_isWaitingWithReservation = true;
    if (!m_isWaiting) {
        m_isWaiting = true;
        m_ledger->addWaiterLocked(receiver, this);
    }
    return false;
}

bool TcpOutputHolding::tryHandOn(QObject *receiver, Reservation reservation)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    const bool holdsNothing = m_ledger->holdsNothingLocked(this);
    const qint64 incoming = reservation == Reservation::AnswerPage ? m_ledger->reservedBy(1) : 0;
    const auto wait = [&] {
        if (reservation == Reservation::None) {
            m_isWaitingWithLightMessage = true;
        } else {
            m_waitingReservation = incoming;
            m_isWaitingWithReservation = true;
        }
        if (!m_isWaiting) {
            m_isWaiting = true;
            m_ledger->addWaiterLocked(receiver, this);
        }
        return false;
    };
    // After a login, a message that may answer with a page waits until the login has been
    // answered: it is judged against the account the login brings, not its peer alone.
    if (reservation == Reservation::AnswerPage && m_loginsUnanswered > 0) {
        return wait();
    }
    // Its own bound next: no allowance goes past it (one that holds nothing fits it).
    if (!m_ledger->fitsOwnBoundLocked(this, incoming)) {
        return wait();
    }
    if (!m_ledger->fitsLocked(this)) {
        if (reservation == Reservation::None && m_ledger->holdsNoOutputLocked(this)) {
            // Past the bounds without the allowance: see TcpOutputLedger.
        } else if (!holdsNothing || !m_ledger->isAllowanceFreeForLocked(this)) {
            return wait();
        } else {
            m_ledger->takeAllowanceLocked(this);
        }
    }
    // Only this message's wait ends: a page that waits still does when a message that reserves
    // nothing goes on past it.
    if (reservation == Reservation::None) {
        m_isWaitingWithLightMessage = false;
    } else {
        m_isWaitingWithReservation = false;
    }
    if (m_isWaiting && !m_isWaitingWithLightMessage && !m_isWaitingWithReservation) {
        m_isWaiting = false;
        m_ledger->removeWaiterLocked(this);
    }
    m_ledger->changeLocked(this, inFlight(reservation, 1));
    return true;
}

void TcpOutputHolding::loginHandedOn()
{
    QMutexLocker locker(&m_ledger->m_mutex);
    ++m_loginsUnanswered;
}

void TcpOutputHolding::loginAnswered()
{
    QMutexLocker locker(&m_ledger->m_mutex);
    if (m_loginsUnanswered == 0) {
        // Ended already: the account the login brought was set first.
        return;
    }
    --m_loginsUnanswered;
    if (m_loginsUnanswered == 0 && m_isWaiting) {
        m_ledger->noteChangeLocked();
        m_ledger->wakeWaitersLocked();
    }
}

void TcpOutputHolding::answerBuildStarted()
{
    QMutexLocker locker(&m_ledger->m_mutex);
    m_ledger->changeLocked(this, inFlight(Reservation::AnswerPage, 1));
}

void TcpOutputHolding::answerBuildEnded()
{
    QMutexLocker locker(&m_ledger->m_mutex);
    m_ledger->changeLocked(this, inFlight(Reservation::AnswerPage, -1));
}

void TcpOutputHolding::handOnCancelled(Reservation reservation)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    m_ledger->changeLocked(this, inFlight(reservation, -1));
}

void TcpOutputHolding::messageProcessed(Reservation reservation)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    m_ledger->changeLocked(this, inFlight(reservation, -1));
}

TcpOutputLedger::Change TcpOutputHolding::inFlight(Reservation reservation, int delta)
{
    return reservation == Reservation::AnswerPage ? TcpOutputLedger::Change {.reservations = delta}
                                                  : TcpOutputLedger::Change {.lightMessages = delta};
}

void TcpOutputHolding::outputQueued()
{
    QMutexLocker locker(&m_ledger->m_mutex);
    // While a message of its client that reserves an answer page is processed, what the
    // connection is sent is taken for its answer: the message's reservation goes on until the
    // worker has encoded it. Anything else (an event, the answer to a message that reserves
    // nothing) is made already and reserves nothing.
    const qint64 sequence = m_outputsQueued++;
    if (m_reservations > int(m_reservingOutputs.size())) {
        m_reservingOutputs.push_back(sequence);
        m_ledger->changeLocked(this, {.reservations = 1});
    } else {
        m_ledger->changeLocked(this, {.outputs = 1});
    }
}

void TcpOutputHolding::outputTaken(qint64 unwritten)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    // One change, so that a reservation turns into the bytes with no moment between in which
    // neither counts, and the connection holds something until its bytes count. The worker
    // takes them in order: only the output a reservation was made for ends it, not an event
    // or a small answer queued before it.
    const qint64 delta = unwritten - m_parts[0];
    m_parts[0] = unwritten;
    const qint64 sequence = m_outputsTaken++;
    if (!m_reservingOutputs.isEmpty() && m_reservingOutputs.constFirst() == sequence) {
        m_reservingOutputs.removeFirst();
        if (m_reservingOutputs.isEmpty()) {
            m_reservingOutputs = QList<qint64>();
        }
        m_ledger->changeLocked(this, {.bytes = delta, .reservations = -1});
    } else {
        m_ledger->changeLocked(this, {.bytes = delta, .outputs = -1});
    }
}

bool TcpOutputHolding::hasAllowance() const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_hasAllowance;
}

int TcpOutputHolding::messagesInFlight() const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_reservations + m_lightMessagesInFlight;
}

void TcpOutputHolding::stopWaiting()
{
    QMutexLocker locker(&m_ledger->m_mutex);
    if (m_isWaiting) {
        m_isWaiting = false;
        m_isWaitingWithLightMessage = false;
        m_isWaitingWithReservation = false;
        m_ledger->removeWaiterLocked(this);
        m_ledger->detachIfIdleLocked(this);
    }
}

bool TcpOutputHolding::isWaiting() const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_isWaiting;
}

} // namespace tcp_connection_impl
