#pragma once

#include "ServerPropertyDao.h"

#include <QHash>
#include <QString>

namespace storage_cache_impl {

// Remembers each server property type once it has been read, a type without a row as the null
// property; any write forgets every type. Writes go to the database first.
class ServerPropertyCache : public ServerPropertyDao
{
public:
    // The data-access object is not owned.
    explicit ServerPropertyCache(ServerPropertyDao *serverPropertyDao);
    ServerPropertyCache(const ServerPropertyCache &) = delete;
    ServerPropertyCache &operator=(const ServerPropertyCache &) = delete;

    void insertOrReplaceServerProperty(const ServerProperty &serverProperty) override;
    ServerProperty selectServerPropertyByType(const ServerPropertyType &type) override;

    // Forgets every remembered type.
    void clear();
    // The number of remembered types.
    qsizetype size() const { return m_hash.size(); }

    // ServerPropertyCache[m_hash.size()=<number of remembered types>]
    QString toString() const;

private:
    ServerPropertyDao *m_serverPropertyDao;
    // By the type's number, which identifies the type.
    QHash<quint8, ServerProperty> m_hash;
};

} // namespace storage_cache_impl
