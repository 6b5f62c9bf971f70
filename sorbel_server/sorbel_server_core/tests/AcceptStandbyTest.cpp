#include "listener/AcceptStandby.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// A listening socket of the test's with one connection waiting in its queue, never accepted.
class StandbyTestQueue
{
public:
    StandbyTestQueue()
    {
        m_listening = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listening < 0
            || ::bind(m_listening, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || ::listen(m_listening, 16) != 0
            || ::getsockname(m_listening, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_client >= 0
            && ::connect(m_client, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
            m_isWaiting = true;
    }
    ~StandbyTestQueue()
    {
        if (m_client >= 0)
            ::close(m_client);
        if (m_listening >= 0)
            ::close(m_listening);
    }
    StandbyTestQueue(const StandbyTestQueue &) = delete;
    StandbyTestQueue &operator=(const StandbyTestQueue &) = delete;

    int listening() const { return m_listening; }
    bool isWaiting() const { return m_isWaiting; }

private:
    int m_listening = -1;
    int m_client = -1;
    bool m_isWaiting = false;
};

// Until the standby timer has fired, so that a look finds its expiry; false when it does not
// fire within a minute (it was stopped).
bool standbyTestWaitForTimer(const AcceptStandby &standby)
{
    pollfd timer {standby.descriptor(), POLLIN, 0};
    return ::poll(&timer, 1, 60000) == 1;
}

bool standbyTestIsTimerStopped(const AcceptStandby &standby)
{
    itimerspec timer {};
    ::timerfd_gettime(standby.descriptor(), &timer);
    return timer.it_value.tv_sec == 0 && timer.it_value.tv_nsec == 0;
}

} // namespace

// A standby accept thread takes a turn while connections wait and the leader is behind: here
// the leader woke once for the listening socket and rests in its wait again, and one connection
// waits at every look. What the leader does between two looks of the standby threads decides
// the second. A leader that has not woken since the look before, with connections waiting at
// both, was woken and waits for its share of a core: the standby thread takes the turn. A
// leader whose accepting pauses (the descriptors are within their reserve, or out) is never
// behind: a standby thread would only take a connection that has to wait, and the timer stops
// until the leader wakes for the listening socket again.
TEST(AcceptStandbyTest, AStandbyThreadTakesATurnWhileTheLeaderWaitsForACoreButNotWhileItsAcceptingPauses)
{
    constexpr qint64 LookMillis = 1;
    constexpr qint64 Start = 1000000;
    struct Case
    {
        const char *name;
        std::function<void(AcceptStandby &)> betweenLooks;
        bool takesTurn;
        bool stopsTimer;
    };
    const std::vector<Case> cases = {
        {"the leader has not woken since the look before", [](AcceptStandby &) {}, true, false},
        {"the leader woke for the listening socket between the looks",
            [](AcceptStandby &standby) {
                standby.leaderWakes(Start);
                standby.leaderTakesTurn();
                standby.leaderRests();
            },
            false, false},
        {"the leader away for a look period", [](AcceptStandby &standby) { standby.leaderWakes(Start - 10); },
            true, false},
        {"the leader's accepting pauses", [](AcceptStandby &standby) { standby.setLeaderPaused(true); },
            false, true},
        {"the leader's accepting pauses and a turn showed a queue",
            [](AcceptStandby &standby) {
                standby.setLeaderPaused(true);
                standby.showQueue();
            },
            false, true},
        {"the leader's accepting pauses while it is away a look period",
            [](AcceptStandby &standby) {
                standby.setLeaderPaused(true);
                standby.leaderWakes(Start - 10);
            },
            false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandbyTestQueue queue;
        ASSERT_TRUE(queue.isWaiting());
        AcceptStandby standby(queue.listening(), LookMillis);
        ASSERT_TRUE(standby.isValid());
        standby.leaderWakes(Start);
        standby.leaderTakesTurn();
        standby.leaderRests();
        ASSERT_TRUE(standbyTestWaitForTimer(standby)) << "the leader's turn did not start the timer";
        EXPECT_FALSE(standby.look(Start)) << "the first look: the leader has just woken";

        c.betweenLooks(standby);
        ASSERT_TRUE(standbyTestWaitForTimer(standby)) << "the timer stopped before the second look";
        EXPECT_EQ(standby.look(Start), c.takesTurn) << "whether the standby thread takes a turn";
        EXPECT_EQ(standbyTestIsTimerStopped(standby), c.stopsTimer) << "whether the timer stopped";
    }
}
