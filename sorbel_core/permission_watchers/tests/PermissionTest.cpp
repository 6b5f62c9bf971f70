/*
 * Pins down how a permission is printed and compared. The printed form matters beyond these tests,
 * since the watcher tests compare their answers through it.
 */
#include "Permission.h"

#include "test_support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(PermissionTest, PrintsOneFinalFullStop)
{
    struct Case
    {
        Permission permission;
        QString text;
    };
    // A full stop is added only where the explanation lacks one: "Admin rights required" gains it,
    // while "Room not found by roomId=5." keeps its own. The last row shows that a default-built
    // permission is a denial.
    const Case cases[] = {
        {Permission(true, QString()), "Permission granted."},
        // The explanation of a grant is never shown.
        {Permission(true, "Admin rights required"), "Permission granted."},
        {Permission(false, QString()), "Permission denied."},
        {Permission(false, "Admin rights required"), "Permission denied: Admin rights required."},
        {Permission(false, "Room not found by roomId=5."), "Permission denied: Room not found by roomId=5."},
        {Permission(false, "UserStatus must be active."), "Permission denied: UserStatus must be active."},
        {Permission(), "Permission denied."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.permission.toString(), c.text);
}

TEST(PermissionTest, EqualityComparesFlagAndExplanation)
{
    // Two denials with different reasons are unequal, so a comparison also notices a change of
    // explanation alone.
    EXPECT_EQ(Permission(false, "x"), Permission(false, "x"));
    EXPECT_NE(Permission(false, "x"), Permission(false, "y"));
    EXPECT_NE(Permission(false, QString()), Permission(true, QString()));
    EXPECT_TRUE(Permission(false, "x").isDenied());
    EXPECT_FALSE(Permission(false, "x").isGranted());
    EXPECT_EQ(Permission(false, "x").explanation(), "x");
}
