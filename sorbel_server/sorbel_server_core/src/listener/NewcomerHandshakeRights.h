#pragma once

#include <QtGlobal>

#include <array>
#include <functional>
#include <limits>

// The handshakes that peers new to a table of standings that forgets peers may begin while short
// (see UndecidedSocketCounter). A newcomer's entry in the table has one handshake an interval,
// as a peer without standing has, and puts it in a pool that the newcomers share, from the
// interval after the one its entry was made in (its first handshake began then). Each other peer
// the table forgets leaves its one handshake of the interval to the pool, in the interval it was
// due: this one, or the next when it had begun its handshake of this one already. A newcomer's
// entry that is forgotten leaves nothing more: its handshake is in the pool.
//
// The rights of an interval are shared by draw among the newcomers' ClientHellos of the
// interval, each as likely to begin as another whoever sends it, however many its peer sends at
// once and wherever in the interval it comes: each begins with the chance of the interval's
// rights among as many ClientHellos as came in the interval before, or as have come in this one
// when more have (every one begins while the rights are as many). So the flood's new keys, which
// come one after the other and would each take the right its own entry left, take no larger
// share than a browser's six at once, and a newcomer that sends many begins no more than its
// entry's handshakes. A newcomer that owes abandoned handshakes (a key the table forgot owing
// them, back as a new one) draws only from what the others leave: the rights go first to the
// ClientHellos of newcomers that owe nothing, as many as came in the interval before or in this
// one, and what is left of them is drawn among the owing ones the same way, so that a debt the
// table forgot is no gain over a clean key, and a new honest address begins at least as often
// as the flood's keys that come back.
//
// An interval with more ClientHellos than the one before has no end in which its rights are
// used up and every newcomer is refused: the handshakes that begin beyond its rights (at most a
// quarter more) are owed, and taken from the rights of the intervals that follow (at most half
// of each), so that over time the newcomers begin no more than their rights.
class NewcomerHandshakeRights
{
public:
    // A number drawn at random below bound (at least 1), every one as likely.
    using Draw = std::function<quint64(quint64 bound)>;
    // An interval begins at most a MaxOverdrawnDivisor-th more than its rights.
    static constexpr int MaxOverdrawnDivisor = 4;
    // Whether a forgotten peer had begun its handshake of the interval it was forgotten in.
    enum class ForgottenHandshake { Due, BegunAlready };
    // Whether a newcomer owes abandoned handshakes.
    enum class Debt { None, Owing };

    // A peer that was no newcomer was forgotten in interval.
    void addForgotten(qint64 interval, ForgottenHandshake handshake);
    // A newcomer's entry was made in interval, or left the table or its newcomers.
    void addEntry(qint64 interval);
    void removeEntry();
    // A newcomer's ClientHello in interval: whether its handshake may begin.
    bool mayBegin(qint64 interval, const Draw &draw, Debt debt = Debt::None);

private:
    static constexpr int DebtCount = 2;
    void moveTo(qint64 interval);
    // The ClientHellos of a kind the interval's draw counts on: as many as came in the interval
    // before, or as have come in this one when more have.
    int expectedOf(Debt debt) const;

    qint64 m_interval = std::numeric_limits<qint64>::min();
    // The newcomers' entries.
    int m_entries = 0;
    // The interval's rights so far and those left to the next; its newcomers' ClientHellos and
    // the handshakes begun of them; its ClientHellos of the interval before; each by Debt.
    int m_rights = 0;
    int m_rightsOfNext = 0;
    std::array<int, DebtCount> m_asked {};
    int m_begun = 0;
    std::array<int, DebtCount> m_askedBefore {};
    // Handshakes begun beyond the rights of past intervals, not yet taken from later ones.
    qint64 m_owed = 0;
};
