/*
 * Checks that a name can be found once held and that a second hold succeeds without taking its new
 * name.
 */
#include "windows/NamedSystemObject.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(NamedSystemObjectTest, NameIsHeldForTheLifeOfTheProcess)
{
    // The process id keeps concurrent test runs apart.
    const QByteArray name = "sorbel-test-" + QByteArray::number(QCoreApplication::applicationPid());
    EXPECT_FALSE(NamedSystemObject::isHeld(name));
    EXPECT_TRUE(NamedSystemObject::hold(name));
    EXPECT_TRUE(NamedSystemObject::isHeld(name));
    // Held once: a later call changes nothing.
    EXPECT_TRUE(NamedSystemObject::hold(name + "-other"));
    EXPECT_FALSE(NamedSystemObject::isHeld(name + "-other"));
}
