#pragma once

#include "impl/TcpOutputLedger.h"
#include "peers/PeerKey.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

class QObject;

namespace tcp_connection_impl {

// What one frame-protocol connection holds of a TcpOutputLedger, for its peer and, once it
// is logged in, its account. Its parts are reported by the threads that own them (the worker
// its unwritten output, the main thread what waits for a COMMIT); all of it is given back
// when this object goes. Thread-safe (under the ledger's lock).
class TcpOutputHolding
{
public:
    enum class Part {
        // Handed to the worker and not sent yet: the out buffer (a frame begun whole) and the
        // socket's pending bytes, TLS included.
        Unwritten,
        // Held for the connection until the open transaction's COMMIT.
        HeldForRelease,
        // What the socket keeps beside what Unwritten counts: its own copies of the bytes it
        // was given ahead (its write-ahead, a record being encrypted) while the queue still
        // keeps the frame they came from. Memory like the rest for the peer, the account and
        // the server, but not in the connection's own bound, which counts the bytes waiting to
        // go out: the write-ahead is a fixed margin beside the output limit.
        SocketCopies,
    };
    // What a message of the client reserves from the moment it is handed on until it has been
    // processed and its answer encoded.
    enum class Reservation {
        // Its answer may be as large as a history page: it counts the ledger's
        // Bounds::reservedPerMessage, and so does what the connection is sent while it is
        // processed.
        AnswerPage,
        // Its answers are small records of a fixed size: it reserves nothing, and what the
        // connection is sent while it is processed counts by its bytes once encoded, as an
        // event does. It is still in flight: the connection does not hold nothing meanwhile.
        // It goes on past the bounds of its peer, account and server while its connection
        // holds no output (see TcpOutputLedger).
        None,
    };

    TcpOutputHolding(std::shared_ptr<TcpOutputLedger> ledger, const PeerKey &peer);
    ~TcpOutputHolding();
    TcpOutputHolding(const TcpOutputHolding &) = delete;
    TcpOutputHolding &operator=(const TcpOutputHolding &) = delete;

    const PeerKey &peer() const { return m_peer; }
    QString account() const;
    // What is held from now on counts for this account (none when empty) instead; what is
    // held now moves with it. The allowance does not: it is given back (see
    // TcpOutputLedger), and the connection goes past the bounds again only once it takes the
    // allowance of its peer and its new account. An account set ends the wait for the logins
    // handed on (see loginHandedOn).
    void setAccount(const QString &account);
    void report(Part part, qint64 bytes);
    qint64 held() const;
    qint64 held(Part part) const;

    // Whether its peer, its account and the server hold no more than their bounds. When one
    // holds more, queues the receiver (once) to be woken when they fit again.
    bool hasRoomOrWait(QObject *receiver);
    // Whether the connection may hand on a message now: no login of its is waiting for its
    // answer when the message reserves an answer page (see loginHandedOn), its own load with
    // the message's reservation fits its own bound (TcpOutputLedger::Bounds::perConnection),
    // and its peer, its account and the server fit their bounds, or it holds nothing and
    // takes (or was kept) the allowance of its peer and account, or the message reserves
    // nothing and the connection holds no output: nothing but the reservations of its own
    // messages being answered, if anything (see TcpOutputLedger). Then the message is in
    // flight with its reservation (until messageProcessed() or handOnCancelled() with the same
    // reservation). Otherwise queues the receiver (once) to be woken when that may change. A
    // message that reserves nothing may be tried while one that reserves a page waits: the
    // page's wait stands whether it goes or waits too (the receiver is woken once for both).
    bool tryHandOn(QObject *receiver, Reservation reservation);
    // A message that may bind the connection to an account (a login, or the resumption of a
    // session) has been handed on. Until it has been answered and the account it brings is
    // set, the connection hands on no message that reserves an answer page: what its client
    // asks after a login is judged against the account it logs in to, never against its peer
    // alone, so a client that sends its login and its requests in one write takes no more of
    // an account that is past its bound than one that waits for the login's answer.
    void loginHandedOn();
    // One such message has been answered, and the account it brought (if any) is set: once
    // none is left unanswered, what waited for them is judged again.
    void loginAnswered();
    // An answer page is being built for the connection off the main thread: it counts one
    // reservation, as a message in flight that reserves a page does, for its peer, its account
    // and the server, until answerBuildEnded(). An answer sent before then takes a reservation
    // over for its way to the worker, so the build ends once the answer has been sent.
    void answerBuildStarted();
    void answerBuildEnded();
    // A message that was let through was not handed on after all.
    void handOnCancelled(Reservation reservation);
    // A message handed on has been processed (its last holder released it).
    void messageProcessed(Reservation reservation);
    // A message to send is on its way to the connection's worker. The worker takes them in the
    // order they were queued.
    void outputQueued();
    // The worker has taken the first message on its way (made its frame, or dropped it) and
    // holds this many bytes unwritten now.
    void outputTaken(qint64 unwritten);
    // Whether it holds the allowance to go past the bounds.
    bool hasAllowance() const;
    // Messages handed on and not processed yet, and answers on their way that reserve.
    int messagesInFlight() const;
    // Leaves the ledger's queue.
    void stopWaiting();
    bool isWaiting() const;

private:
    friend class TcpOutputLedger;

    // A message of the reservation going into flight (delta 1) or out of it (-1).
    static TcpOutputLedger::Change inFlight(Reservation reservation, int delta);

    std::shared_ptr<TcpOutputLedger> m_ledger;
    const PeerKey m_peer;
    // Guarded by the ledger's lock.
    QString m_account;
    // The groups of its peer and its account while it holds, reserves or waits for something,
    // or holds the allowance; null while it is idle (see TcpOutputLedger::attachLocked).
    TcpOutputLedger::Group *m_peerGroup = nullptr;
    TcpOutputLedger::Group *m_accountGroup = nullptr;
    static int indexOf(Part part) { return int(part); }

    qint64 m_parts[3] = {0, 0, 0};
    // Messages handed on and not processed yet that reserve an answer page, and the answers
    // on their way to the worker that were sent while such a message was processed: each
    // counts as a reservation.
    int m_reservations = 0;
    // Messages handed on and not processed yet that reserve nothing.
    int m_lightMessagesInFlight = 0;
    // Messages on their way to the worker, in the order they were queued, and which of them
    // reserve: the worker takes them in that order, so that each reservation ends with the
    // answer it was made for. The sequence numbers of the reserving ones, oldest first; empty,
    // it holds no memory (an idle connection has none).
    qint64 m_outputsQueued = 0;
    qint64 m_outputsTaken = 0;
    QList<qint64> m_reservingOutputs;
    // The others (events, answers to messages that reserve nothing): made already, they
    // reserve nothing.
    int m_outputsOnTheirWay = 0;
    bool m_hasAllowance = false;
    // Logins handed on and not answered yet (see loginHandedOn).
    int m_loginsUnanswered = 0;
    bool m_isWaiting = false;
    // What it waits for, while it waits: to hand on a message that reserves nothing, and to
    // hand on one that reserves m_waitingReservation (a page) or to have room alone (0:
    // hasRoomOrWait). Both at once when its worker reads on past a page that waits and a
    // message that reserves nothing waits behind its own output (see TcpSocketWorker): it is
    // woken as soon as either may go. Only the latter waits for the connection's logins to be
    // answered.
    qint64 m_waitingReservation = 0;
    bool m_isWaitingWithReservation = false;
    bool m_isWaitingWithLightMessage = false;
};

} // namespace tcp_connection_impl
