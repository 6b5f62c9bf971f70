#pragma once

#include <QList>
#include <QSet>
#include <QVarLengthArray>

class UserSession;

// A set of sessions that keeps a few in place and a hash only beyond them: most users hold one
// to three sessions, and a hash costs several hundred bytes even for one entry. Every call
// costs the same whatever the set holds: a few comparisons, or one hash lookup.
class CompactSessionSet
{
public:
    // Up to this many sessions the set keeps no hash.
    static constexpr int SessionsInPlace = 4;

    bool contains(UserSession *session) const
    {
        return m_hash.isEmpty() ? m_inPlace.contains(session) : m_hash.contains(session);
    }

    qsizetype size() const { return m_hash.isEmpty() ? m_inPlace.size() : m_hash.size(); }
    bool isEmpty() const { return size() == 0; }

    void insert(UserSession *session)
    {
        if (!m_hash.isEmpty()) {
            m_hash.insert(session);
            return;
        }
        if (m_inPlace.contains(session)) {
            return;
        }
        if (m_inPlace.size() < SessionsInPlace) {
            m_inPlace.append(session);
            return;
        }
        for (UserSession *held : m_inPlace) {
            m_hash.insert(held);
        }
        m_hash.insert(session);
        m_inPlace.clear();
    }

    void remove(UserSession *session)
    {
        if (m_hash.isEmpty()) {
            const qsizetype at = m_inPlace.indexOf(session);
            if (at >= 0) {
                m_inPlace[at] = m_inPlace.last();
                m_inPlace.removeLast();
            }
            return;
        }
        m_hash.remove(session);
        // Back in place once small again, with some room so that a set at the threshold does
        // not build and drop its hash by turns.
        if (m_hash.size() <= SessionsInPlace / 2) {
            for (UserSession *held : std::as_const(m_hash)) {
                m_inPlace.append(held);
            }
            m_hash = QSet<UserSession *>();
        }
    }

    QList<UserSession *> values() const
    {
        return m_hash.isEmpty() ? QList<UserSession *>(m_inPlace.cbegin(), m_inPlace.cend())
                                : m_hash.values();
    }

    // f(UserSession *) for each session, in no particular order; f must not change the set.
    template<typename F> void forEach(F &&f) const
    {
        if (m_hash.isEmpty()) {
            for (UserSession *session : m_inPlace) {
                f(session);
            }
        } else {
            for (UserSession *session : m_hash) {
                f(session);
            }
        }
    }

private:
    QVarLengthArray<UserSession *, SessionsInPlace> m_inPlace;
    QSet<UserSession *> m_hash;
};
