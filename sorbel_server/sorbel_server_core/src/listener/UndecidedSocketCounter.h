#pragma once

#include "listener/ForgottenPeerDebts.h"
#include "listener/NewcomerHandshakeRights.h"
#include "peers/BoundedLruTable.h"
#include "peers/PeerKey.h"
#include "peers/PeerShareTable.h"

#include <QHostAddress>

#include <array>
#include <condition_variable>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>

// The sockets whose protocol is not known yet, in all and per peer (PeerKey). A peer holds at
// most its share of the pool (see PeerShareTable) and at most maxPerAddress sockets.
//
// A peer's standing reflects its clients as a whole: it has none while the handshakes it
// abandoned outnumber those it completed within the last minute (StandingWindowMillis, counted
// in steps of StandingStepMillis), so one abandon with nothing completed is enough, while an
// office whose members complete their handshakes keeps its standing beside one client that
// abandons. Its abandons count at most one more than half the handshakes it began within the
// minute: a peer without standing begins few while short, and one client that abandons faster
// than that must not keep the others' completed handshakes from outweighing its abandons. A
// handshake is abandoned when the peer closes (or resets) its connection after it has shown
// bytes and before its first record or TLS handshake is done (see peerLeft); a handshake the
// server refuses is no abandonment. Nor does a place that gives way to a newcomer (see below)
// go uncounted when its peer owed the next move after it had shown bytes: a peer that holds its
// handshakes and comes back when they are closed abandons them as surely as one that closes
// them itself, and loses its standing as fast.
//
// An IPv6 peer is counted at its site (its /48, see PeerKey) as well, and a prefix of the site
// is judged by the site's standing until it has one of its own: a completed handshake gives it
// an entry of its own, by which it is judged once that shows a completed or abandoned handshake
// within the window. The prefixes of a site that abandon add to one entry, the site's, and
// share what one peer without standing may begin; a prefix that completes its handshakes keeps
// its standing whatever the rest of its site does.
//
// When the table of peers is full, the one heard of least recently leaves it. One whose
// clients completed a handshake within the window and that has its standing moves to a table of
// its own, of the same size, for the quiet peers with standing (only another such peer pushes it
// out of there); any other is forgotten. So keys cycled faster than the table remembers push out
// none that earned its standing, however many such peers have been quiet.
// While the table forgets peers without standing, a peer new to it is a newcomer: it has no
// standing until it completes a handshake, and while short its handshakes are drawn among the
// newcomers' ClientHellos for the newcomers' rights (see NewcomerHandshakeRights): the one
// handshake of the interval of each newcomer's entry, and that of each other peer the table
// forgot, in the interval it was due. A new address's ClientHellos, however many at once, are
// then as likely to begin as the flood's new ones. What a forgotten peer owed (its abandons
// beyond its completed handshakes) is kept for it (see ForgottenPeerDebts) and owed again should
// it come back as a new key, so that what the table forgot is neither lost nor gained: until it
// has made up for it, such a newcomer draws only from what the rights of the newcomers that owe
// nothing leave.
//
// The standing bites only while something is short. While the pool is full, the sockets
// admitted while their peer had no standing give way first and a newcomer of a peer without
// standing takes the place of none of a peer with standing. While the pool is full or every
// handshake thread has handshakes waiting to start (signing is what the limit guards, see
// HandshakeThreadLoad), a peer without standing may
// begin at most one TLS handshake per interval of HandshakeIntervalWithoutStandingMillis (see
// beginHandshake), drawn at random among the ClientHellos it sends in the interval, so that the
// one that begins is none of its clients' by timing; on a server with room every handshake
// begins.
//
// When the pool is full, a socket admitted while its peer had no standing gives way first,
// the oldest; a newcomer of a peer without standing is refused when there is none. Otherwise
// the socket whose peer has owed its next move longest gives way, whoever holds it and whatever
// it showed at accept: its first record, owed from accept; once the server has answered its
// ClientHello, the rest of its handshake, owed from the answer, and then its first frame or
// request, owed from the handshake's end (see owedLongest). So a browser's six connections or
// an office's logins behind one address take the places of sockets held by a thousand others,
// however few each holds. A socket whose whole ClientHello waits for a handshake thread owes
// nothing, whether it waits to be read or let begin or in its thread's queue: the move is the
// server's until its handshake starts (see handshakeStarted), so a server slowed by others that
// share its processors holds none of it against the peer. When every socket waits for the server, the
// newcomer is refused. An honest client makes each move within a round trip, so its sockets give way only
// after every socket that has owed longer: a flood of held or reopened sockets costs its own places. But
// while silent sockets (nothing shown since accept) hold more than half the pool, the one silent longest
// gives way first: an honest client is silent for a round trip at most, so so many are a flood's, and a flood
// that reopens them at once turns the pool over faster than an honest login's round trips, which
// would make each of its moves the one owed longest. A socket that gives way is closed
// on its handshake thread, or on the accept thread while it waits there for its first bytes.
// Admitted on the accept thread, released on whichever thread the detection ends.
class UndecidedSocketCounter
{
public:
    // How far a socket in detection has come, least first.
    enum class Progress {
        // Looked at, and nothing had come.
        Silent,
        // Bytes that may begin a protocol; its first TLS record or request head is not complete.
        PartlyShown,
        // Its first TLS record (a ClientHello) has come: the handshake, and then the decrypted
        // stream's first bytes, are under way.
        Handshake,
    };
    static constexpr int ProgressCount = 3;

    // An admitted socket's place, shared by the counter and the socket's slot.
    class Place
    {
    private:
        friend class UndecidedSocketCounter;
        quint64 m_id = 0;
        // All guarded by the counter's lock. A place holds until it is released, settled or
        // gives way.
        bool m_holds = true;
        std::function<void()> m_onEvicted;
        Progress m_progress = Progress::Silent;
        // When it was admitted, and since when its peer owes its next move (the counter's
        // clock): from admission before its handshake, then from the server's answer and from
        // the handshake's end.
        qint64 m_admittedAt = 0;
        qint64 m_owedSince = 0;
        // Its place among those before their handshake, in the order of admission, while it
        // holds and has not come to Handshake; and among the silent ones while it is silent.
        std::list<Place *>::iterator m_inBeforeHandshake;
        std::list<Place *>::iterator m_inSilent;
        // Its place among those whose ClientHello the server has answered, while it holds
        // there, in the order of m_owedSince.
        bool m_isAnswered = false;
        std::list<Place *>::iterator m_inAnswered;
        PeerKey m_key;
        // Admitted while its peer had no standing, and its place in that list while it holds
        // there (it leaves the list once its handshake is done).
        bool m_isWithoutStanding = false;
        std::list<Place *>::iterator m_inWithoutStanding;
        // Its TLS handshake is done: the peer's close is no abandonment.
        bool m_isDone = false;
        // Its peer's close has been counted.
        bool m_hasCountedClose = false;
        // Its TLS handshake has begun, and it counts among its peer's handshakes begun.
        bool m_hasBegun = false;
        // On its peer's own entry and on its site's (see judgingStanding).
        bool m_hasCountedBegun = false;
        bool m_hasCountedBegunAtSite = false;
    };

    // A peer's standing (see the class): what it abandoned and completed within the window.
    static constexpr qint64 StandingWindowMillis = 60000;
    static constexpr qint64 StandingStepMillis = 10000;
    static constexpr int StandingSteps = int(StandingWindowMillis / StandingStepMillis);
    static constexpr qint64 HandshakeIntervalWithoutStandingMillis = 5000;
    // Peers (IPv6 sites among them) whose handshakes are counted, at most; beyond them the one
    // heard of least recently is forgotten.
    static constexpr int MaxCountedPeers = 16384;

    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;
    // Whether every handshake thread has handshakes waiting now (see HandshakeThreadLoad).
    using BusyCheck = std::function<bool()>;
    // A number drawn at random below bound (at least 1), every one as likely.
    using Draw = std::function<quint64(quint64 bound)>;
    // clock: null for the system's monotonic clock. areHandshakeThreadsBusy: null when they
    // never are (only a full pool then makes the handshake limit bite). draw: null for a
    // generator seeded by the system.
    UndecidedSocketCounter(int maxInAll, int maxPerAddress, Clock clock = Clock(),
        BusyCheck areHandshakeThreadsBusy = BusyCheck(), Draw draw = Draw());

    enum class Admission { Admitted, OverAllLimit, OverAddressLimit };
    // On admission *place is the new socket's place, at the progress its first look showed.
    Admission tryAdmit(
        const QHostAddress &peer, std::shared_ptr<Place> *place, Progress progress = Progress::Silent);
    // Once the socket is there: onEvicted runs when its place gives way to another peer's
    // socket, on the thread that admits that one, under the counter's lock (so it only posts
    // work to the socket's thread). False, and nothing kept, when the place has given way already.
    bool watchEviction(Place &place, std::function<void()> onEvicted);
    // The socket has come this far; its progress only grows. Nothing for a place that no
    // longer holds.
    void advance(Place &place, Progress progress);
    // The socket's first record is complete, a ClientHello: its TLS handshake may begin (it
    // waits in its thread's queue), and its place advances to Handshake. While the pool is full
    // or every handshake thread is busy, a peer
    // without standing begins one per interval: false when it has begun one in this interval,
    // or when this one is not drawn. The draw gives each of the peer's ClientHellos of the
    // interval the same chance, by as many as came in the interval before (the first
    // ClientHello of a peer quiet before begins at once). A newcomer's ClientHello is drawn
    // among the newcomers' for their rights instead (see NewcomerHandshakeRights). A false
    // socket is to be closed. Nothing but false for a place that no longer holds.
    bool beginHandshake(Place &place);
    // The socket's TLS handshake has started on its thread, which has answered the ClientHello:
    // its peer owes the rest of the handshake from now on.
    void handshakeStarted(Place &place);
    // The socket's TLS handshake is done: it counts for its peer's standing, its place no
    // longer gives way ahead of others for its peer's standing, and its peer owes its first
    // frame or request from now on.
    void handshakeDone(Place &place);
    // The peer closed (or reset) its connection while its place held, after it had shown
    // bytes and before its first record or handshake was done: an abandoned handshake of the
    // peer, counted once per place. Nothing for a silent place, one whose handshake is done,
    // or one that has given way (closed here). The caller tells only the peer's own closes
    // before the first record is whole (a whole request head, say, is no abandonment): a
    // handshake the server refused is none.
    void peerLeft(Place &place);
    // Whether the peer has its standing now.
    bool hasStanding(const QHostAddress &peer) const;
    // Peers whose handshakes are counted now (at most twice MaxCountedPeers, see the class).
    int countedPeers() const;
    // The time since the place was admitted (its socket accepted), by the counter's clock.
    qint64 millisSinceAdmission(const Place &place) const;
    // The socket's protocol is known and it is about to leave detection: its place is free. True
    // when it held until now; false when it has given way (the socket is being closed and must
    // not be handed over). Either way nothing runs for the place afterwards.
    bool settle(Place &place);
    // The socket has gone: its place is free (unless it gave way or was settled).
    void release(Place &place);

    int count() const;
    // Blocks until count() is count, at most timeoutMillis; whether it is.
    bool waitForCount(int count, int timeoutMillis) const;
    int countOf(const PeerKey &key) const;
    // Sockets in detection at a given progress.
    int countAt(Progress progress) const;
    // The most sockets one peer may hold: the share, or the limit per address when lower.
    int maxPerKey() const;
    qint64 evictions() const;
    // Entries and keys the pool's calls have visited (see PeerShareTable::visits).
    qint64 visits() const;

private:
    using Table = PeerShareTable<std::shared_ptr<Place>>;

    // Under m_mutex: the place has left the pool (released, settled or given way).
    void forget(Place &place);
    // Whether a place's first bytes have come and may be a protocol (see tryAdmit).
    static bool hasShownBytes(const Place &place);
    // Under m_mutex: the place gives way; runs its watch.
    void evict(Place &place);
    // Under m_mutex: the place that gives way to a newcomer of a peer with standing, the one
    // whose peer has owed its next move longest (the one silent longest while silent places
    // hold more than half the pool); null when every place waits for the server.
    Place *owedLongest() const;
    // Under m_mutex: the place is no longer silent.
    void leaveSilent(Place &place);
    // Under m_mutex: the server has answered the place's peer, which owes the next move from
    // now on.
    void owe(Place &place, qint64 now);
    struct Standing
    {
        // Handshakes abandoned, completed and begun per step of the window: the step s is
        // counted at s % StandingSteps, and the newest step counted is newestStep.
        std::array<quint16, StandingSteps> abandoned {};
        std::array<quint16, StandingSteps> completed {};
        std::array<quint16, StandingSteps> begun {};
        qint64 newestStep = 0;
        // Came while the table was forgetting peers without standing: no standing until a
        // handshake of it is done, and its handshakes are the newcomers' (see
        // NewcomerHandshakeRights) until then.
        bool isNewcomer = false;
        // Its ClientHellos in the handshake interval `interval` and in the one before, and
        // whether a handshake of it has begun in `interval`.
        qint64 interval = 0;
        quint16 askedInInterval = 0;
        quint16 askedBefore = 0;
        bool hasBegunInInterval = false;

        static size_t slotOf(qint64 step);
        // Forgets the steps that have left the window at now's step.
        void moveTo(qint64 step);
        // Moves the handshake interval on to intervalAt.
        void moveToInterval(qint64 intervalAt);
        // The counts within the window at now's step.
        static int sumWithin(
            const std::array<quint16, StandingSteps> &counts, qint64 newestStep, qint64 step);
        int abandonedWithin(qint64 step) const { return sumWithin(abandoned, newestStep, step); }
        int completedWithin(qint64 step) const { return sumWithin(completed, newestStep, step); }
        int begunWithin(qint64 step) const { return sumWithin(begun, newestStep, step); }
        bool lacksStandingAt(qint64 step) const;
        // It has its standing, and a handshake of it was completed within the window: its
        // clients are known to finish what they begin.
        bool hasEarnedStandingAt(qint64 step) const;
        // The abandons that count (at most one more than half the handshakes begun) beyond the
        // completed handshakes within the window.
        int debtAt(qint64 step) const;
        // What it owes, kept should it be forgotten (see ForgottenPeerDebts).
        ForgottenPeerDebts::Debt debtOwedAt(qint64 step) const;
        bool isEmptyAt(qint64 step) const
        {
            return abandonedWithin(step) == 0 && completedWithin(step) == 0 && begunWithin(step) == 0;
        }
    };
    static qint64 stepOf(qint64 millis);
    static qint64 intervalOf(qint64 millis);
    // Under m_mutex: the peer's counts, those that have left the window forgotten; null when
    // nothing is counted for it.
    Standing *standingOf(const PeerKey &key, qint64 now);
    // Whether an IPv6 prefix is judged by its site's counts; own: its own counts, null when none.
    static bool isJudgedBySite(const Standing *own, qint64 step);
    // Under m_mutex: the counts by which the peer's standing is judged: its own, or its site's
    // (see the class); null when nothing is counted there. *judging is the key they are
    // counted under.
    Standing *judgingStanding(const PeerKey &key, qint64 now, PeerKey *judging);
    // Under m_mutex: the peer's counts, made when there were none (see the class for a peer new
    // to a table that forgets peers without standing).
    Standing &obtainStanding(const PeerKey &key, qint64 now);
    // Under m_mutex: the peer's counts in either table, looked at without changing their order;
    // null when there are none.
    const Standing *peekStanding(const PeerKey &key) const;
    // Under m_mutex: the peer leaves the tables: what it owed is kept, and what it leaves to the
    // newcomers given to them.
    void forgetStanding(const PeerKey &key, Standing &standing, qint64 now);
    // Under m_mutex: whether a handshake of the peer without standing may begin while short (see
    // beginHandshake); standing is its entry or null, judging the key its standing is judged by.
    bool mayBeginWithoutStanding(Standing *standing, const PeerKey &judging, qint64 now);
    // Under m_mutex: the place's handshake counts among the begun ones of standing, once
    // (hasCounted: the place's flag for that entry).
    void countBegun(const Place &place, bool &hasCounted, Standing &standing);
    // Under m_mutex: the place's handshake, once begun, counts on every entry of its peer and
    // site that there is.
    void countBegunSoFar(Place &place, qint64 now);
    // Under m_mutex: whether the place's giving way counts as an abandon of its peer: it holds,
    // has shown bytes, and its peer owes the next move of its unfinished handshake.
    static bool isAbandonedByGivingWay(const Place &place);
    // Under m_mutex: a handshake of the entry's peer is done.
    void countCompleted(Standing &standing);
    // Under m_mutex: the place's handshake is abandoned, counted on its peer and site.
    void countAbandoned(Place &place, qint64 now);
    // Under m_mutex: the counts by which the peer's standing is judged, looked at without
    // changing the table's order; null when nothing is counted there.
    const Standing *peekJudgingStanding(const PeerKey &key, qint64 now) const;
    // Under m_mutex: whether the peer has no standing now; standing is its entry or null.
    bool lacksStanding(const Standing *standing, qint64 now) const;
    // Under m_mutex: the table has forgotten a peer without standing within the window.
    bool isForgetting(qint64 now) const;
    // Under m_mutex: the pool is full or every handshake thread is busy.
    bool isHandshakeCapacityShort();
    // Under m_mutex: the place leaves the list of those admitted without standing.
    void leaveWithoutStanding(Place &place);
    qint64 now() const;

    const int m_maxPerAddress;
    const Clock m_clock;
    const BusyCheck m_areHandshakeThreadsBusy;
    // Under m_mutex.
    Draw m_draw;
    mutable std::mutex m_mutex;
    // Notified whenever the count changes (see waitForCount).
    mutable std::condition_variable m_countChanged;
    Table m_table;
    // The places that hold, by progress.
    std::array<int, ProgressCount> m_countAt {};
    // The places admitted while their peer had no standing, oldest first.
    std::list<Place *> m_withoutStanding;
    // The places silent or partly shown, in the order of their admission; those whose
    // ClientHello the server has answered, in the order their peers began to owe.
    std::list<Place *> m_beforeHandshake;
    std::list<Place *> m_answered;
    // The silent places, in the order of their admission.
    std::list<Place *> m_silent;
    // Places that gave way to a newcomer (the table itself makes none give way: a place is free
    // before each insertion).
    qint64 m_progressEvictions = 0;
    // Looked at (not changed) by hasStanding as well.
    mutable BoundedLruTable<PeerKey, Standing> m_standings;
    // The peers with earned standing that left m_standings for newer keys (see the class).
    mutable BoundedLruTable<PeerKey, Standing> m_quietWithStanding;
    // When the table last forgot a peer without standing; valid once it has.
    bool m_hasForgotten = false;
    qint64 m_lastForgottenAt = 0;
    NewcomerHandshakeRights m_newcomerRights;
    ForgottenPeerDebts m_forgottenDebts;
};
