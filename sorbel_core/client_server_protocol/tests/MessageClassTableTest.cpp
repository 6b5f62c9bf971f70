#include "impl/MessageClassTable.h"
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"

#include <gtest/gtest.h>

#include <memory>

using namespace client_server_protocol;
using client_server_protocol_impl::MessageClassTable;

// Walks the type table: every code but the unknown type and the compression mark has its
// class, which carries its own type and name, so that no code a client sends is decoded as
// unknown for want of one.
TEST(MessageClassTableTest, EveryTypeHasItsClass)
{
    const MessageClassTable &table = MessageClassTable::instance();
    int registered = 0;
    for (const NetworkMessageType &type : NetworkMessageType::allValues()) {
        const auto *entry = table.entry(type.value());
        const QString name = type.name();
        if (type == NetworkMessageType::Unknown
            || type == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr) << type.value() << " " << name.toStdString();
        ++registered;
        const std::unique_ptr<NetworkMessage> instance(entry->createNull());
        EXPECT_EQ(instance->type(), type);
        EXPECT_TRUE(instance->isNull());
        EXPECT_TRUE(instance->toString().startsWith(name + QLatin1Char('[')))
            << instance->toString().toStdString();
        EXPECT_EQ(instance->isRequest(), name.endsWith(QLatin1String("Request"))) << name.toStdString();
        EXPECT_EQ(instance->isResponse(), name.endsWith(QLatin1String("Response"))) << name.toStdString();
    }
    EXPECT_EQ(registered, 322);
}

TEST(MessageClassTableTest, CodesOutsideTheTableHaveNoEntry)
{
    const MessageClassTable &table = MessageClassTable::instance();
    for (int code : {-1, 0, 5, 428, 32512, 65535}) {
        EXPECT_EQ(table.entry(code), nullptr) << code;
    }
}
