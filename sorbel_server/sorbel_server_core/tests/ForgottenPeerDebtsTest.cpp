#include "listener/ForgottenPeerDebts.h"

#include <QHostAddress>

#include <gtest/gtest.h>

// Debts are kept by key, each taken up once by its own key within the window. Beyond the bound
// none is overwritten: the debt that finds no room is not kept, and until the window has passed
// every key without a debt of its own is taken to owe, so a churn that fills the table gains
// its keys nothing.
TEST(ForgottenPeerDebtsTest, DebtsAreKeptByKeyAndAFullTableMakesUnknownKeysOwe)
{
    constexpr int Window = 6;
    constexpr qint64 Step = 100;
    ForgottenPeerDebts debts(Window, 2);
    const PeerKey first(QHostAddress(QStringLiteral("192.0.2.1")));
    const PeerKey second(QHostAddress(QStringLiteral("192.0.2.2")));
    const PeerKey refused(QHostAddress(QStringLiteral("192.0.2.3")));
    const PeerKey unknown(QHostAddress(QStringLiteral("192.0.2.4")));

    debts.keep(first, {10, 10, Step});
    EXPECT_FALSE(debts.owes(unknown, Step)) << "a key never kept owes while there is room";
    debts.keep(second, {3, 4, Step});
    debts.keep(refused, {7, 7, Step + 1});
    EXPECT_EQ(debts.size(), 2);
    struct Case
    {
        const char *name;
        PeerKey key;
        bool owes;
    };
    for (const Case &c : {Case {"first", first, true}, Case {"second", second, true},
             Case {"refused for want of room", refused, true}, Case {"never kept", unknown, true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(debts.owes(c.key, Step + 1), c.owes);
    }
    ForgottenPeerDebts::Debt debt;
    ASSERT_TRUE(debts.take(first, Step + 1, &debt));
    EXPECT_EQ(debt.abandoned, 10);
    EXPECT_EQ(debt.begun, 10);
    EXPECT_EQ(debt.step, Step);
    EXPECT_FALSE(debts.take(first, Step + 1, &debt)) << "a debt was taken up twice";
    EXPECT_FALSE(debts.take(refused, Step + 1, &debt));

    // Once the window has passed since the refused debt, nothing is owed any more.
    EXPECT_TRUE(debts.owes(unknown, Step + Window));
    EXPECT_FALSE(debts.owes(unknown, Step + Window + 1));
    EXPECT_FALSE(debts.take(second, Step + Window, &debt)) << "a debt was kept beyond its window";
    debts.keep(unknown, {1, 1, Step + Window + 1});
    EXPECT_EQ(debts.size(), 1);
}
