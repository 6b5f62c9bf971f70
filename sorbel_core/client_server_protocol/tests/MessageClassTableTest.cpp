#include "impl/MessageClassTable.h"
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "test_support/LogCapture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace client_server_protocol;
using client_server_protocol_impl::MessageClassTable;

// Walks the type table: every registered class must carry its own type and name, and the
// codes still without a class are reported (the table becomes total as the message
// families land).
TEST(MessageClassTableTest, ReportsTypesWithoutClassAndChecksRegisteredOnes)
{
    const MessageClassTable &table = MessageClassTable::instance();
    QStringList missing;
    int registered = 0;
    for (const NetworkMessageType &type : NetworkMessageType::allValues()) {
        const auto *entry = table.entry(type.value());
        if (type == NetworkMessageType::Unknown
            || type == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        if (entry == nullptr) {
            missing.append(QStringLiteral("%1 %2").arg(type.value()).arg(type.name()));
            continue;
        }
        ++registered;
        const std::unique_ptr<NetworkMessage> instance(entry->createNull());
        EXPECT_EQ(instance->type(), type);
        EXPECT_TRUE(instance->isNull());
        const QString name = type.name();
        EXPECT_TRUE(instance->toString().startsWith(name + QLatin1Char('[')))
            << instance->toString().toStdString();
        EXPECT_EQ(instance->isRequest(), name.endsWith(QLatin1String("Request"))) << name.toStdString();
        EXPECT_EQ(instance->isResponse(), name.endsWith(QLatin1String("Response"))) << name.toStdString();
    }
    RecordProperty("TypesWithoutClass", missing.size());
    if (!missing.isEmpty()) {
        qInfo().noquote() << registered << "message types have a class;" << missing.size()
                          << "have none yet:" << missing.join(QStringLiteral(", "));
    }
    EXPECT_EQ(registered + missing.size(), 322);
}

TEST(MessageClassTableTest, CodesOutsideTheTableHaveNoEntry)
{
    const MessageClassTable &table = MessageClassTable::instance();
    for (int code : {-1, 0, 5, 428, 32512, 65535}) {
        EXPECT_EQ(table.entry(code), nullptr) << code;
    }
}
