#pragma once

#include "peers/PeerKey.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>

#include <limits>
#include <list>
#include <unordered_map>

namespace tcp_connection_impl {

class TcpOutputHolding;

// The bytes that frame-protocol connections hold for their clients and the clients have not
// taken yet, counted for the whole server, per peer key and per account (the user a connection
// is logged in as). Each connection reports what it holds through a TcpOutputHolding: what its
// worker keeps of output not sent (the out buffer, a frame begun whole, and the socket's own
// copies beside it, TLS included) and what waits for the COMMIT of the turn that made it. A
// connection's own bound leaves the socket's copies out (they are a fixed margin beside it: see
// TcpOutputHolding::Part::SocketCopies).
//
// Before its answer is made, a message cannot say what it will take: a message handed on to be
// processed counts as a reservation (Bounds::reservedPerMessage) for its peer, its account and
// the server until it has been processed. So a burst of requests handed on in one turn is
// checked against the answers they are about to make; what a connection is sent while its
// message is processed keeps that reservation until its worker has encoded it. Messages whose
// answers are small records of a fixed size (pings, the handshake, the login, the resumption of
// a session) reserve nothing (TcpOutputHolding::Reservation::None): a reservation the size of a
// history page for each of them would let a burst of logins from one address (an organisation
// behind one NAT) hold its bound, and the keep-alive pings of its idle connections would wait
// behind them until their time-out. They are still in flight, and past the bounds they go on
// only while their connection holds no output (see below). Any other message on its way to a
// worker (an event, an answer to a message that reserves nothing) is made already and reserves
// nothing: an event sent to every connection of a busy address would otherwise cross its bound
// at each broadcast. Until the worker has encoded it, its connection does not hold nothing, and
// then its bytes count.
//
// A connection whose peer, account or server is above its bound hands on no further message of
// its client, with two exceptions. A message that reserves nothing goes on while its connection
// holds no output: nothing at all, or only the reservations of its own messages being answered
// (nothing unwritten, nothing held for a COMMIT, no other such message in flight, no output on
// its way). A fresh connection's handshake and login, and the keep-alive of an idle client or
// of one whose page is being built, go on whatever the other connections of its peer or account
// hold (a neighbour behind a busy address logs in and stays connected), and beyond the bounds
// each connection adds one small answer at most, which goes to its socket at once. One whose
// output waits unread gets nothing past the bounds so. And a connection that holds nothing may
// go on with one message that reserves an answer page beyond the bounds, but only one
// connection of a peer and one of an account at a time (the allowance). A connection keeps the
// allowance from the message it hands on until it holds nothing again (its message processed
// and its answer taken by its peer), goes, or changes its account (a login): a connection that
// went on with its peer's allowance before it had an account gives it back as it joins one,
// whose allowance another connection may keep. A fresh peer goes on so whatever the server's
// total. What a client asks after its login is judged against the account the login brings: a
// connection that has handed on a login (or the resumption of a session) hands on no message
// that reserves an answer page until the login has been answered and its account set
// (TcpOutputHolding::loginHandedOn), so a client that sends its login and its requests in one
// write to an account past its bound gets no more than one that waits for the login's answer:
// nothing, or the account's one allowance. A connection has a bound of its own as well
// (Bounds::perConnection): it hands on a message only while what it holds and reserves, with what
// that message reserves, stays within it, so that its answers never take it past its output limit;
// one that holds nothing always may. Any other connection queues here as a waiter; its worker reads
// on past a request that reserves a page (messages that reserve nothing never wait behind one), so
// a connection may wait with both at once: it is woken when either may go. Whenever a figure that
// was above its bound falls to it, an allowance is given back, or a waiter comes to hold nothing,
// the waiters are looked at in the order in which they came: one that fits all its bounds again is
// woken by a queued call of its slot onOutputRoom() on its own thread; so is one that waits with a
// message that reserves nothing and has come to hold no output; one that holds nothing while the
// allowance of its peer and account is free gets the allowance, kept for it, and is woken; any
// other keeps its place; a waiter held back by its own bound is woken once it has drained enough
// for the message it waits with; one that waits for its login's answer is looked at only once that
// answer has come. Checks, reservations and the queueing happen under one lock, so that no release
// between them goes unseen. Thread-safe.
class TcpOutputLedger
{
public:
    struct Bounds
    {
        qint64 perPeer = 0;
        qint64 perAccount = 0;
        qint64 total = 0;
        // What a message that reserves an answer page counts for its peer and account from the
        // moment it is handed on until it has been processed and its answer encoded.
        qint64 reservedPerMessage = 0;
        // What one connection may hold and reserve (its output limit): a message is handed on
        // only while the connection's own load and the message's reservation stay within it.
        qint64 perConnection = std::numeric_limits<qint64>::max();
    };

    explicit TcpOutputLedger(const Bounds &bounds);
    ~TcpOutputLedger();
    TcpOutputLedger(const TcpOutputLedger &) = delete;
    TcpOutputLedger &operator=(const TcpOutputLedger &) = delete;

    const Bounds &bounds() const { return m_bounds; }
    qint64 total() const;
    // The most that was ever held at one time.
    qint64 peakTotal() const;
    qint64 byPeer(const PeerKey &peer) const;
    qint64 byAccount(const QString &account) const;
    // The most that one peer or one account ever held at one time.
    qint64 peakOfOnePeer() const;
    qint64 peakOfOneAccount() const;
    // Messages handed on and not processed yet (whatever they reserve), and answers on their
    // way to a worker that reserve, of an account or of a peer.
    int messagesInFlightOfAccount(const QString &account) const;
    int messagesInFlightOfPeer(const PeerKey &peer) const;
    // What a peer counts against its bound now: its bytes and its reservations.
    qint64 loadOfPeer(const PeerKey &peer) const;
    // What the server counts against its bound now: the bytes held and every reservation
    // (messages in flight and answers being built).
    qint64 totalLoad() const;
    // Connections that hold an allowance to go past the bounds now.
    int allowanceCount() const;
    // How often an allowance was taken.
    qint64 allowancesTaken() const;
    int waiterCount() const;
    // Peers and accounts that have an entry now (see m_byPeer).
    int entryCount() const;
    // Waiters woken so far.
    qint64 wokenCount() const;
    // How often its figures or its queue of waiters changed; with waitForChangeAfter, a thread
    // that does not turn the connections' event loops can wait for what their workers do.
    quint64 changeCount() const;
    // Waits until the change count differs from the one given; false when the deadline passed
    // first.
    bool waitForChangeAfter(quint64 changeCount, QDeadlineTimer deadline) const;

private:
    friend class TcpOutputHolding;

    struct Group
    {
        qint64 held = 0;
        // Each counts Bounds::reservedPerMessage.
        int reservations = 0;
        // Messages in flight that reserve nothing.
        int lightMessages = 0;
        // The holdings that hold, reserve or wait for something of it now, or hold its
        // allowance: the group goes with the last of them.
        int holdings = 0;
        // The connection that may go past the bounds now; null when none.
        const TcpOutputHolding *allowanceHolder = nullptr;
    };
    struct Waiter
    {
        QObject *receiver = nullptr;
        TcpOutputHolding *holding = nullptr;
    };

    // Under the lock.
    Group *joinPeer(const PeerKey &peer);
    Group *joinAccount(const QString &account);
    void leavePeer(const PeerKey &peer);
    void leaveAccount(const QString &account);
    // A holding counts in the groups of its peer and its account only while it holds, reserves
    // or waits for something, or holds the allowance: it joins them as that begins, and leaves
    // them (which lets a group go) once it is idle again. An idle connection has no entry. An
    // output on its way to the worker that reserves nothing counts for its connection alone: it
    // joins once its bytes count.
    void attachLocked(TcpOutputHolding *holding);
    void detachIfIdleLocked(TcpOutputHolding *holding);
    void detachLocked(TcpOutputHolding *holding);
    bool isIdleLocked(const TcpOutputHolding *holding) const;
    // The group of its peer or its account, whether it has joined it or not; null when there
    // is none (no holding of the peer or the account holds anything).
    const Group *peerGroupLocked(const TcpOutputHolding *holding) const;
    const Group *accountGroupLocked(const TcpOutputHolding *holding) const;
    // What the group counts against its bound: its bytes and its reservations.
    qint64 loadLocked(const Group *group) const;
    qint64 totalLoadLocked() const;
    struct Change
    {
        qint64 bytes = 0;
        int reservations = 0;
        int lightMessages = 0;
        // Outputs on their way to the worker that reserve nothing.
        int outputs = 0;
    };
    // Changes the holding's bytes, reservations, messages in flight that reserve nothing and
    // outputs on their way to its worker; wakes waiters when that makes room or gives an
    // allowance back.
    void changeLocked(TcpOutputHolding *holding, const Change &change);
    bool fitsLocked(const TcpOutputHolding *holding) const;
    // What the holding counts against its own bound: its bytes and its reservations.
    qint64 ownLoadLocked(const TcpOutputHolding *holding) const;
    // Whether the holding may take a message of that reservation within its own bound: it
    // holds nothing, or its own load with the message's stays within the bound.
    bool fitsOwnBoundLocked(const TcpOutputHolding *holding, qint64 incoming) const;
    qint64 reservedBy(int reservingMessages) const
    {
        return qint64(reservingMessages) * m_bounds.reservedPerMessage;
    }
    bool holdsNothingLocked(const TcpOutputHolding *holding) const;
    // Whether all the holding holds is reservations, if anything: no byte unwritten or held
    // for a COMMIT, no message that reserves nothing in flight, no output on its way.
    bool holdsNoOutputLocked(const TcpOutputHolding *holding) const;
    bool isAllowanceFreeForLocked(const TcpOutputHolding *holding) const;
    void takeAllowanceLocked(TcpOutputHolding *holding);
    // True when it was held.
    bool giveAllowanceBackLocked(TcpOutputHolding *holding);
    void wakeWaitersLocked();
    void removeWaiterLocked(const TcpOutputHolding *holding);
    void addWaiterLocked(QObject *receiver, TcpOutputHolding *holding);
    void noteChangeLocked();

    const Bounds m_bounds;
    mutable QMutex m_mutex;
    qint64 m_total = 0;
    qint64 m_reservations = 0;
    qint64 m_peakTotal = 0;
    qint64 m_peakOfOnePeer = 0;
    qint64 m_peakOfOneAccount = 0;
    // Only peers and accounts of which a holding holds, reserves or waits for something have
    // an entry: they are bounded by the connections that are not idle. The entries' addresses
    // are stable while they exist.
    std::unordered_map<PeerKey, Group> m_byPeer;
    std::unordered_map<QString, Group> m_byAccount;
    std::list<Waiter> m_waiters;
    qint64 m_wokenCount = 0;
    quint64 m_changeCount = 0;
    mutable QWaitCondition m_changed;
    mutable int m_changeWaiters = 0;
    int m_allowanceCount = 0;
    qint64 m_allowancesTaken = 0;
};

} // namespace tcp_connection_impl
