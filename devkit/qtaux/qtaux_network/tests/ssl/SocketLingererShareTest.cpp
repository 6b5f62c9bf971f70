#include "ssl/impl/SocketLingerer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QString>

#include <cerrno>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using qtaux_network_impl::SocketLingerer;

namespace {

constexpr int LingerShareWaitMillis = 60000;
// Longer than the test: nothing leaves the table by time.
constexpr int LingerShareLingerMillis = 600000;
constexpr int LingerShareAnswerBytes = 65536;

sockaddr_in lingerShareAddress(const char *dotted, quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

// A loopback listening socket; connections from any 127.x.y.z source address, each accepted
// at once as a non-blocking server descriptor.
class LingerShareServer
{
public:
    LingerShareServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = lingerShareAddress("127.0.0.1", 0);
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(m_listener, 128), 0);
        socklen_t length = sizeof(address);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }

    ~LingerShareServer()
    {
        for (const int client : m_clients) {
            ::close(client);
        }
        ::close(m_listener);
    }

    // The client's descriptor (owned here) and the server's (the caller's).
    void connectFrom(const char *source, int *client, int *server, int clientReceiveBuffer = 0)
    {
        *client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_clients.push_back(*client);
        if (clientReceiveBuffer > 0) {
            ::setsockopt(*client, SOL_SOCKET, SO_RCVBUF, &clientReceiveBuffer, sizeof(clientReceiveBuffer));
        }
        sockaddr_in from = lingerShareAddress(source, 0);
        EXPECT_EQ(::bind(*client, reinterpret_cast<sockaddr *>(&from), sizeof(from)), 0) << source;
        sockaddr_in to = lingerShareAddress("127.0.0.1", m_port);
        EXPECT_EQ(::connect(*client, reinterpret_cast<sockaddr *>(&to), sizeof(to)), 0) << errno;
        *server = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        EXPECT_GE(*server, 0);
    }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_clients;
};

// How many of the clients see the server close their connection with a reset (an error and the
// end of both directions, without the client doing anything) within one wait. Waits in poll for
// the clients not reset yet; a client that reports anything but an error ends without a reset.
int lingerShareCountResets(const std::vector<int> &clients)
{
    std::vector<pollfd> waiting;
    for (const int client : clients) {
        waiting.push_back(pollfd {client, 0, 0});
    }
    QDeadlineTimer deadline(LingerShareWaitMillis);
    int resets = 0;
    while (!waiting.empty()) {
        const int ready = ::poll(waiting.data(), waiting.size(), int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        std::vector<pollfd> still;
        for (const pollfd &entry : waiting) {
            if (entry.revents == 0) {
                still.push_back(pollfd {entry.fd, 0, 0});
            } else {
                resets += (entry.revents & POLLERR) != 0 ? 1 : 0;
            }
        }
        waiting.swap(still);
    }
    return resets;
}

struct LingerShareAnswer
{
    qsizetype received = 0;
    bool endedCleanly = false;
    int lingeringOfPeer = 0;
    qint64 visitsOfLinger = 0;
};

// A complete answer whose client sent two more bytes that the server has not read (a late
// request): the server descriptor goes to the lingerer, and the client reads to the end.
LingerShareAnswer lingerShareHonestAnswer(
    SocketLingerer &lingerer, LingerShareServer &server, const char *source)
{
    LingerShareAnswer answer;
    int client = -1;
    int descriptor = -1;
    // The client reads little at a time: most of the answer still waits on the server's side
    // when its descriptor is handed over.
    server.connectFrom(source, &client, &descriptor, 4096);
    const int sendBuffer = 262144;
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
    const QByteArray bytes(LingerShareAnswerBytes, 'a');
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result
            = ::send(descriptor, bytes.constData() + written, size_t(bytes.size() - written), 0);
        if (result > 0) {
            written += result;
            continue;
        }
        pollfd entry {descriptor, POLLOUT, 0};
        if (::poll(&entry, 1, LingerShareWaitMillis) != 1) {
            ADD_FAILURE() << "the answer does not fit the server's buffer";
            return answer;
        }
    }
    EXPECT_EQ(::send(client, "\r\n", 2, 0), 2);
    pollfd late {descriptor, POLLIN, 0};
    EXPECT_EQ(::poll(&late, 1, LingerShareWaitMillis), 1);

    const qint64 visitsBefore = lingerer.visits();
    lingerer.linger(descriptor);
    answer.visitsOfLinger = lingerer.visits() - visitsBefore;
    answer.lingeringOfPeer = lingerer.countOf(PeerKey(QHostAddress(QString::fromLatin1(source))));

    char buffer[16384];
    while (true) {
        pollfd entry {client, POLLIN, 0};
        if (::poll(&entry, 1, LingerShareWaitMillis) != 1) {
            ADD_FAILURE() << "no end of the answer";
            break;
        }
        const ssize_t result = ::recv(client, buffer, sizeof(buffer), 0);
        if (result > 0) {
            answer.received += result;
            continue;
        }
        answer.endedCleanly = result == 0;
        break;
    }
    // The client closes: the lingerer sees the end and closes its side.
    ::shutdown(client, SHUT_WR);
    return answer;
}

PeerKey lingerShareKey(const char *dotted)
{
    return PeerKey(QHostAddress(QString::fromLatin1(dotted)));
}

} // namespace

// One peer that never closes its connections cannot fill the table: beyond its share each of
// its new descriptors takes the place of its own oldest, which is closed with a reset. Another
// peer's descriptor is then taken, drained and closed only after its client has read the whole
// answer.
TEST(SocketLingererShareTest, OnePeerKeepsItsShareAndAnotherPeersAnswerArrivesWhole)
{
    SocketLingerer lingerer(16, LingerShareLingerMillis);
    LingerShareServer server;
    std::vector<int> fillers;
    for (int i = 0; i < 48; ++i) {
        int client = -1;
        int descriptor = -1;
        server.connectFrom("127.0.0.2", &client, &descriptor);
        lingerer.linger(descriptor);
        fillers.push_back(client);
    }
    EXPECT_EQ(lingerer.countOf(lingerShareKey("127.0.0.2")), 2);
    EXPECT_EQ(lingerer.count(), 2);
    EXPECT_EQ(lingerer.evictions(), 46);
    // The oldest gave way; the two newest linger.
    EXPECT_EQ(lingerShareCountResets(std::vector<int>(fillers.begin(), fillers.end() - 2)), 46);

    const LingerShareAnswer answer = lingerShareHonestAnswer(lingerer, server, "127.0.0.3");
    EXPECT_EQ(answer.lingeringOfPeer, 1);
    EXPECT_EQ(answer.received, LingerShareAnswerBytes);
    EXPECT_TRUE(answer.endedCleanly);
    EXPECT_TRUE(lingerer.waitForCountOf(lingerShareKey("127.0.0.3"), 0, LingerShareWaitMillis));
    EXPECT_EQ(lingerer.count(), 2);
    EXPECT_EQ(lingerer.evictions(), 46);
}

// Eight peers fill the table, two descriptors each; a ninth peer's descriptor takes the place of
// the oldest descriptor of the peer that reached two first, visiting no other entry, and its
// answer arrives whole.
TEST(SocketLingererShareTest, AFullTableGivesWayToANewPeerAtTheCostOfThePeerThatHoldsTheMost)
{
    SocketLingerer lingerer(16, LingerShareLingerMillis);
    LingerShareServer server;
    const QList<QByteArray> peers = {"127.0.0.10", "127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14",
        "127.0.0.15", "127.0.0.16", "127.0.0.17"};
    std::vector<std::vector<int>> fillers(size_t(peers.size()));
    for (qsizetype peer = 0; peer < peers.size(); ++peer) {
        for (int i = 0; i < 2; ++i) {
            int client = -1;
            int descriptor = -1;
            server.connectFrom(peers[peer].constData(), &client, &descriptor);
            lingerer.linger(descriptor);
            fillers[size_t(peer)].push_back(client);
        }
    }
    ASSERT_EQ(lingerer.count(), 16);
    EXPECT_EQ(lingerer.evictions(), 0);

    const LingerShareAnswer answer = lingerShareHonestAnswer(lingerer, server, "127.0.0.18");
    EXPECT_EQ(answer.lingeringOfPeer, 1);
    EXPECT_LE(answer.visitsOfLinger, 2);
    EXPECT_EQ(answer.received, LingerShareAnswerBytes);
    EXPECT_TRUE(answer.endedCleanly);
    EXPECT_EQ(lingerer.evictions(), 1);
    EXPECT_EQ(lingerShareCountResets({fillers[0][0]}), 1);
    EXPECT_EQ(lingerer.countOf(lingerShareKey("127.0.0.10")), 1);
    for (qsizetype peer = 1; peer < peers.size(); ++peer) {
        EXPECT_EQ(lingerer.countOf(lingerShareKey(peers[peer].constData())), 2) << peers[peer].constData();
    }
}
