/*
 * Looks a property up in a hash first, reads the database on a miss and keeps the answer, while a
 * write empties the hash so that the next lookup of a type reads it again.
 */
#include "ServerPropertyCache.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace storage_cache_impl {

ServerPropertyCache::ServerPropertyCache(ServerPropertyDao *serverPropertyDao)
    : m_serverPropertyDao(serverPropertyDao)
{ }

void ServerPropertyCache::insertOrReplaceServerProperty(const ServerProperty &serverProperty)
{
    // A write that throws skips the clear below and leaves the remembered properties in place.
    m_serverPropertyDao->insertOrReplaceServerProperty(serverProperty);
    // Every type is forgotten, not only the one written.
    m_hash.clear();
}

ServerProperty ServerPropertyCache::selectServerPropertyByType(const ServerPropertyType &type)
{
    const auto it = m_hash.constFind(type.intValue());
    // Tests for the key, not the value, so a remembered null property is a hit and a missing row
    // is not queried again until the hash is emptied.
    if (it != m_hash.cend())
        return it.value();
    const ServerProperty serverProperty = m_serverPropertyDao->selectServerPropertyByType(type);
    m_hash.insert(type.intValue(), serverProperty);
    return serverProperty;
}

void ServerPropertyCache::clear()
{
    m_hash.clear();
}

QString ServerPropertyCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_hash.size()"), QString::number(m_hash.size()));
    return builder.toString();
}

} // namespace storage_cache_impl
