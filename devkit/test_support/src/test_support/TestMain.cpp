#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test executable runs its tests inside a QCoreApplication, so that event loops,
// timers and queued connections work as they do in the server.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
