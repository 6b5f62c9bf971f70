/*
 * Tests the server property cache against a table that counts calls and can be made to fail.
 * Unlike a cache that loads everything at once, this one reads each property type when it is first
 * asked for and remembers the answer, even a missing row. A successful write empties it, and a
 * failed one changes nothing.
 */
#include "CountingTableDaos.h"

#include "impl/ServerPropertyCache.h"

#include <gtest/gtest.h>

using storage_cache_impl::ServerPropertyCache;

namespace {

class ServerPropertyCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_serverId = ServerProperty::fromServerId(QByteArray("0123456789abcdef"));
        m_table.m_rows.insert(ServerPropertyType::ServerId, m_serverId);
    }

    ServerProperty m_serverId;
    counting_daos::ServerPropertyTable m_table;
    ServerPropertyCache m_cache {&m_table};
};

} // namespace

TEST_F(ServerPropertyCacheTest, EachTypeIsReadOnceAndAMissingRowIsRemembered)
{
    EXPECT_EQ(m_cache.selectServerPropertyByType(ServerPropertyType::ServerId), m_serverId);
    EXPECT_EQ(m_cache.selectServerPropertyByType(ServerPropertyType::ServerId), m_serverId);
    EXPECT_EQ(m_table.m_calls, 1);

    EXPECT_TRUE(m_cache.selectServerPropertyByType(ServerPropertyType::SmtpServerOptions).isNull());
    EXPECT_TRUE(m_cache.selectServerPropertyByType(ServerPropertyType::SmtpServerOptions).isNull());
    EXPECT_EQ(m_table.m_calls, 2);
    // Two entries, though the table has one row: the null answer for the missing type takes a
    // place as well.
    EXPECT_EQ(m_cache.toString(), QStringLiteral("ServerPropertyCache[m_hash.size()=2]"));
}

TEST_F(ServerPropertyCacheTest, AnyWriteForgetsEveryType)
{
    m_cache.selectServerPropertyByType(ServerPropertyType::BasicGlobalPermissions);
    m_cache.selectServerPropertyByType(ServerPropertyType::ServerId);
    const ServerProperty smtp = ServerProperty::fromSmtpServerOptions(SmtpServerOptions());
    m_cache.insertOrReplaceServerProperty(smtp);
    EXPECT_EQ(m_cache.size(), 0);
    // Two reads and one write. The first read found no row, so a remembered null was dropped too.
    EXPECT_EQ(m_table.m_calls, 3);

    EXPECT_TRUE(m_cache.selectServerPropertyByType(ServerPropertyType::BasicGlobalPermissions).isNull());
    // The write left nothing in the cache, so this value is read from the table, which brings the
    // count from four to five.
    EXPECT_EQ(m_cache.selectServerPropertyByType(ServerPropertyType::SmtpServerOptions), smtp);
    EXPECT_EQ(m_table.m_calls, 5);
}

TEST_F(ServerPropertyCacheTest, ClearAndFailures)
{
    m_cache.selectServerPropertyByType(ServerPropertyType::ServerId);
    m_cache.clear();
    EXPECT_EQ(m_cache.toString(), QStringLiteral("ServerPropertyCache[m_hash.size()=0]"));

    m_table.m_failing = true;
    EXPECT_THROW(m_cache.selectServerPropertyByType(ServerPropertyType::ServerId), DataLayerException);
    // A failed read must not be remembered as a missing row, or the property would look absent
    // once the table works again.
    EXPECT_EQ(m_cache.size(), 0);

    m_table.m_failing = false;
    m_cache.selectServerPropertyByType(ServerPropertyType::ServerId);
    m_table.m_failing = true;
    EXPECT_THROW(m_cache.insertOrReplaceServerProperty(ServerProperty::fromServerId(QByteArray("other"))),
        DataLayerException);
    // A failed write leaves what was remembered.
    EXPECT_EQ(m_cache.selectServerPropertyByType(ServerPropertyType::ServerId), m_serverId);
    // Two successful reads, one failed read and one failed write; the last select came from memory
    // and added none.
    EXPECT_EQ(m_table.m_calls, 4);
}
