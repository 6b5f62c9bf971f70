#pragma once

#include <QByteArray>
#include <QtGlobal>

// One page of an id-to-last-modified map: its first and last id and the 20-byte SHA-1 digest
// over its (id, last-modified) entries.
class EntityPage
{
public:
    EntityPage() = default;
    EntityPage(qint64 firstEntityId, qint64 lastEntityId, const QByteArray &checksum);

    qint64 firstEntityId() const { return m_firstEntityId; }
    qint64 lastEntityId() const { return m_lastEntityId; }
    const QByteArray &checksum() const { return m_checksum; }

    friend bool operator==(const EntityPage &a, const EntityPage &b)
    {
        return a.m_firstEntityId == b.m_firstEntityId && a.m_lastEntityId == b.m_lastEntityId
            && a.m_checksum == b.m_checksum;
    }
    friend bool operator!=(const EntityPage &a, const EntityPage &b) { return !(a == b); }

private:
    qint64 m_firstEntityId = 0;
    qint64 m_lastEntityId = 0;
    QByteArray m_checksum;
};
