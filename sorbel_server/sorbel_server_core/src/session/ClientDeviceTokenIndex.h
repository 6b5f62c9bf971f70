#pragma once

#include <QList>
#include <QMultiHash>
#include <QString>

#include <iterator>
#include <utility>

class UserSession;

// One user's sessions by client device token, the most recently listed first for each token.
// Most users hold one device: a hash costs several hundred bytes even for one entry, so the
// index keeps a short list and builds a hash only beyond it. Every call costs the same whatever
// the index holds: a few comparisons, or one hash lookup.
class ClientDeviceTokenIndex
{
public:
    // Up to this many entries the index keeps no hash.
    static constexpr qsizetype EntriesInList = 4;

    bool isEmpty() const { return m_hash.isEmpty() && m_list.isEmpty(); }

    void insert(const QString &token, UserSession *session)
    {
        if (!m_hash.isEmpty()) {
            m_hash.insert(token, session);
            return;
        }
        if (m_list.size() < EntriesInList) {
            m_list.append({token, session});
            return;
        }
        // Oldest first, so that the hash lists each token's newest first as the list does.
        for (const Entry &entry : std::as_const(m_list))
            m_hash.insert(entry.first, entry.second);
        m_hash.insert(token, session);
        m_list = QList<Entry>();
    }

    void remove(const QString &token, UserSession *session)
    {
        if (m_hash.isEmpty()) {
            m_list.removeIf(
                [&](const Entry &entry) { return entry.second == session && entry.first == token; });
            if (m_list.isEmpty())
                m_list = QList<Entry>();
            return;
        }
        m_hash.remove(token, session);
        // Back to the list once small again, with room so that an index at the threshold does
        // not build and drop its hash by turns.
        if (m_hash.size() > EntriesInList / 2)
            return;
        QList<Entry> entries;
        for (auto it = m_hash.cbegin(); it != m_hash.cend(); ++it) {
            // Each token's sessions come newest first: listed in front of the older ones.
            qsizetype at = entries.size();
            while (at > 0 && entries.at(at - 1).first == it.key())
                --at;
            entries.insert(at, {it.key(), it.value()});
        }
        m_list = entries;
        m_hash = QMultiHash<QString, UserSession *>();
    }

    // visit(UserSession *) for each session of the token, the most recently listed first, until
    // it returns true; visit must not change the index.
    template<typename Visit> void visit(const QString &token, Visit &&visit) const
    {
        if (!m_hash.isEmpty()) {
            for (auto it = m_hash.constFind(token); it != m_hash.cend() && it.key() == token; ++it) {
                if (visit(it.value()))
                    return;
            }
            return;
        }
        for (auto it = m_list.crbegin(); it != m_list.crend(); ++it) {
            if (it->first == token && visit(it->second))
                return;
        }
    }

private:
    using Entry = std::pair<QString, UserSession *>;

    // Oldest first.
    QList<Entry> m_list;
    QMultiHash<QString, UserSession *> m_hash;
};
