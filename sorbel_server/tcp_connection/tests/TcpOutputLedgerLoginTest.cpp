// What a client asks after its login is judged against the account it logs in to, however soon
// it asks; and a neighbour behind a busy address logs in and keeps its connection alive,
// whatever the other connections of its address hold.

#include "ClientType.h"
#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "TcpTestOutputRoomWaiter.h"
#include "core/NetworkMessageType.h"
#include "diagnostics/ServerHealthRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "impl/TcpOutputHolding.h"
#include "impl/TcpOutputLedger.h"
#include "test_support/EventLoopWaiter.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using client_server_protocol::HandshakeRequest;
using client_server_protocol::LoginRequest;
using client_server_protocol::LoginResponse;
using client_server_protocol::LoginResponseStatus;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::Request;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::ServerHealthRequest;
using client_server_protocol::TcpPingRequest;
using tcp_connection_impl::TcpOutputHolding;
using tcp_connection_impl::TcpOutputLedger;
using Reservation = TcpOutputHolding::Reservation;
using Part = TcpOutputHolding::Part;

// A fresh connection's handshake and login as its worker hands them on: each goes on, is
// processed and has its answer written; the login waits for its own answer afterwards.
void openAndLogIn(TcpOutputHolding &holding, QObject *receiver)
{
    ASSERT_TRUE(holding.tryHandOn(receiver, Reservation::None)) << "the handshake";
    holding.outputQueued();
    holding.messageProcessed(Reservation::None);
    holding.outputTaken(0);
    ASSERT_TRUE(holding.tryHandOn(receiver, Reservation::None)) << "the login";
    holding.loginHandedOn();
    holding.messageProcessed(Reservation::None);
}

// The login's answer is written and the connection bound to the account it brings (none for a
// failed login), as the login's handler does: the answer first, then the binding, and the
// connection learns of the answer once that turn is over.
void answerLogin(TcpOutputHolding &holding, const QString &account)
{
    holding.outputQueued();
    holding.outputTaken(0);
    if (!account.isEmpty()) {
        holding.setAccount(account);
    }
    holding.loginAnswered();
}

// user:1 past its bound from one address (the filler's unread output), and another connection
// of it from a second address (the keeper), which may keep the account's allowance.
struct AccountPastItsBound
{
    explicit AccountPastItsBound(const std::shared_ptr<TcpOutputLedger> &ledger)
        : filler(ledger, PeerKey(QHostAddress(QStringLiteral("192.0.2.1"))))
        , keeper(ledger, PeerKey(QHostAddress(QStringLiteral("192.0.2.2"))))
    {
        filler.setAccount(QStringLiteral("user:1"));
        filler.report(Part::Unwritten, 1100);
        keeper.setAccount(QStringLiteral("user:1"));
    }

    // The keeper's request goes on, on the account's allowance.
    void keepAllowance()
    {
        ASSERT_TRUE(keeper.tryHandOn(&keeperReceiver, Reservation::AnswerPage));
        ASSERT_TRUE(keeper.hasAllowance());
    }

    TcpTestOutputRoomWaiter keeperReceiver;
    TcpOutputHolding filler;
    TcpOutputHolding keeper;
};

struct PipelinedLoginCase
{
    const char *name;
    // The account the login brings; empty: the login fails.
    const char *account;
    // Another connection of user:1 keeps the account's allowance.
    bool isAllowanceKept;
    // Whether the request behind the login goes on once the login is answered, and whether on
    // the allowance.
    bool goesOn;
    bool onAllowance;
};

void PrintTo(const PipelinedLoginCase &loginCase, std::ostream *out)
{
    *out << loginCase.name;
}

class TcpOutputLedgerPipelinedLoginTest : public testing::TestWithParam<PipelinedLoginCase>
{
};

// A client sends its handshake, its login and its requests in one write. user:1 is past its
// bound from another address; the client's own address holds nothing.
TEST_P(TcpOutputLedgerPipelinedLoginTest, WhatFollowsALoginWaitsForItsAnswerAndIsJudgedAgainstItsAccount)
{
    const PipelinedLoginCase &loginCase = GetParam();
    // Peers and accounts 1000; a request that may answer with a page reserves 400.
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 1000, 1 << 30, 400});
    const PeerKey client(QHostAddress(QStringLiteral("192.0.2.3")));
    TcpTestOutputRoomWaiter receiver;
    AccountPastItsBound account(ledger);
    TcpOutputHolding &filler = account.filler;
    if (loginCase.isAllowanceKept) {
        ASSERT_NO_FATAL_FAILURE(account.keepAllowance());
    }

    TcpOutputHolding holding(ledger, client);
    ASSERT_NO_FATAL_FAILURE(openAndLogIn(holding, &receiver));
    // Its address is within its bound and it has no account yet: its first request still waits
    // for the login's answer.
    ASSERT_FALSE(holding.tryHandOn(&receiver, Reservation::AnswerPage))
        << loginCase.name << ": a request went on before the login it followed was answered";
    EXPECT_TRUE(holding.isWaiting());
    EXPECT_EQ(ledger->messagesInFlightOfPeer(client), 0);
    // Nothing but the answer lets it on: room made by others does not.
    const qint64 wokenBefore = ledger->wokenCount();
    filler.report(Part::Unwritten, 0);
    filler.report(Part::Unwritten, 1100);
    EXPECT_EQ(ledger->wokenCount(), wokenBefore) << loginCase.name << ": woken before its login was answered";

    answerLogin(holding, QString::fromLatin1(loginCase.account));
    if (loginCase.goesOn) {
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return receiver.wokenCount == 1; }))
            << loginCase.name << ": not woken once its login was answered";
        ASSERT_TRUE(holding.tryHandOn(&receiver, Reservation::AnswerPage)) << loginCase.name;
        EXPECT_EQ(holding.hasAllowance(), loginCase.onAllowance) << loginCase.name;
        // Its answer waits unread: nothing more goes on past the bound that then holds.
        holding.outputQueued();
        holding.messageProcessed(Reservation::AnswerPage);
        holding.outputTaken(1500);
        EXPECT_FALSE(holding.tryHandOn(&receiver, Reservation::AnswerPage))
            << loginCase.name << ": a second request went on past the bound";
        holding.stopWaiting();
        holding.report(Part::Unwritten, 0);
    } else {
        EXPECT_EQ(ledger->wokenCount(), wokenBefore) << loginCase.name;
        EXPECT_FALSE(holding.tryHandOn(&receiver, Reservation::AnswerPage))
            << loginCase.name << ": went on past the account's bound while its allowance was kept";
        EXPECT_FALSE(holding.hasAllowance()) << loginCase.name;
    }

    // Everything goes back.
    holding.stopWaiting();
    if (loginCase.isAllowanceKept) {
        account.keeper.messageProcessed(Reservation::AnswerPage);
    }
    filler.report(Part::Unwritten, 0);
    EXPECT_EQ(ledger->totalLoad(), 0);
    EXPECT_EQ(ledger->allowanceCount(), 0);
    EXPECT_EQ(ledger->waiterCount(), 0);
    EXPECT_EQ(ledger->entryCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Logins, TcpOutputLedgerPipelinedLoginTest,
    testing::Values(PipelinedLoginCase {"into_an_account_past_its_bound_whose_allowance_is_free", "user:1",
                        false, true, true},
        PipelinedLoginCase {
            "into_an_account_past_its_bound_whose_allowance_is_kept", "user:1", true, false, false},
        PipelinedLoginCase {"into_an_account_within_its_bound", "user:2", false, true, false},
        PipelinedLoginCase {"that_fails", "", false, true, false}),
    [](const testing::TestParamInfo<PipelinedLoginCase> &info) { return std::string(info.param.name); });

// A message that reserves nothing, behind its connection's request that waits for the room of
// an account past its bound (another connection keeps the account's allowance).
struct BehindAPageCase
{
    const char *name;
    // The request waits for the login's answer too: it was sent with the login.
    bool isPageSentWithLogin;
    // The message behind it is a login (a keep-alive otherwise).
    bool isLogin;
    // The answer to its previous message waits unread: the message waits until it is taken.
    bool holdsUnreadAnswer;
};

void PrintTo(const BehindAPageCase &pageCase, std::ostream *out)
{
    *out << pageCase.name;
}

class TcpOutputLedgerBehindAPageTest : public testing::TestWithParam<BehindAPageCase>
{
};

TEST_P(TcpOutputLedgerBehindAPageTest, AMessageThatReservesNothingGoesOnPastItsConnectionsWaitingPage)
{
    const BehindAPageCase &pageCase = GetParam();
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 1000, 1 << 30, 400});
    const QString account = QStringLiteral("user:1");
    TcpTestOutputRoomWaiter receiver;
    AccountPastItsBound pastItsBound(ledger);
    ASSERT_NO_FATAL_FAILURE(pastItsBound.keepAllowance());

    TcpOutputHolding holding(ledger, PeerKey(QHostAddress(QStringLiteral("192.0.2.3"))));
    ASSERT_NO_FATAL_FAILURE(openAndLogIn(holding, &receiver));
    if (!pageCase.isPageSentWithLogin) {
        answerLogin(holding, account);
    }
    ASSERT_FALSE(holding.tryHandOn(&receiver, Reservation::AnswerPage)) << pageCase.name;
    if (pageCase.holdsUnreadAnswer) {
        holding.report(Part::Unwritten, 10);
        ASSERT_FALSE(holding.tryHandOn(&receiver, Reservation::None))
            << pageCase.name << ": went on past the account's bound beside unread output";
        // Its answer is taken: it is woken for the message that reserves nothing, and its worker
        // looks at the page first again.
        holding.report(Part::Unwritten, 0);
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return receiver.wokenCount == 1; }))
            << pageCase.name << ": not woken once its own output was taken";
        ASSERT_FALSE(holding.tryHandOn(&receiver, Reservation::AnswerPage)) << pageCase.name;
    }
    ASSERT_TRUE(holding.tryHandOn(&receiver, Reservation::None))
        << pageCase.name << ": waited behind its connection's request";
    EXPECT_TRUE(holding.isWaiting()) << pageCase.name << ": the request's wait ended with what went past it";
    EXPECT_EQ(ledger->waiterCount(), 1) << pageCase.name;
    EXPECT_FALSE(holding.hasAllowance()) << pageCase.name;
    if (pageCase.isLogin) {
        holding.loginHandedOn();
    }
    holding.messageProcessed(Reservation::None);
    if (pageCase.isLogin || pageCase.isPageSentWithLogin) {
        answerLogin(holding, account);
    } else {
        holding.outputQueued();
        holding.outputTaken(0);
    }

    // The keeper's request is done: the account's allowance is kept for the waiting request.
    const int wokenBefore = receiver.wokenCount;
    pastItsBound.keeper.messageProcessed(Reservation::AnswerPage);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return receiver.wokenCount == wokenBefore + 1; }))
        << pageCase.name << ": the waiting request was not woken when the account's allowance came free";
    ASSERT_TRUE(holding.tryHandOn(&receiver, Reservation::AnswerPage)) << pageCase.name;
    EXPECT_TRUE(holding.hasAllowance()) << pageCase.name;

    // Everything goes back.
    holding.messageProcessed(Reservation::AnswerPage);
    pastItsBound.filler.report(Part::Unwritten, 0);
    EXPECT_EQ(ledger->totalLoad(), 0);
    EXPECT_EQ(ledger->allowanceCount(), 0);
    EXPECT_EQ(ledger->waiterCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Messages, TcpOutputLedgerBehindAPageTest,
    testing::Values(BehindAPageCase {"keep_alive_behind_a_request_after_the_login", false, false, false},
        BehindAPageCase {"keep_alive_behind_a_request_sent_with_the_login", true, false, false},
        BehindAPageCase {"login_behind_a_request", false, true, false},
        BehindAPageCase {"keep_alive_behind_a_request_and_its_own_unread_answer", false, false, true},
        BehindAPageCase {"login_behind_a_request_and_its_own_unread_answer", false, true, true}),
    [](const testing::TestParamInfo<BehindAPageCase> &info) { return std::string(info.param.name); });

// Sixteen addresses log in to one account past its bound, each with its requests in the same
// write: one request goes on past the bound (the account's allowance), all the others wait.
TEST(TcpOutputLedgerPipelinedLoginsTest, SixteenAddressesLoggingInToAnAccountPastItsBoundShareOneAllowance)
{
    constexpr int Addresses = 16;
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 1000, 1 << 30, 400});
    TcpOutputHolding filler(ledger, PeerKey(QHostAddress(QStringLiteral("192.0.2.1"))));
    filler.setAccount(QStringLiteral("user:1"));
    filler.report(Part::Unwritten, 1100);
    std::vector<std::unique_ptr<TcpTestOutputRoomWaiter>> receivers;
    std::vector<std::unique_ptr<TcpOutputHolding>> holdings;
    for (int i = 0; i < Addresses; ++i) {
        receivers.push_back(std::make_unique<TcpTestOutputRoomWaiter>());
        holdings.push_back(std::make_unique<TcpOutputHolding>(
            ledger, PeerKey(QHostAddress(QStringLiteral("198.51.100.%1").arg(i + 1)))));
        ASSERT_NO_FATAL_FAILURE(openAndLogIn(*holdings.back(), receivers.back().get())) << i;
        EXPECT_FALSE(holdings.back()->tryHandOn(receivers.back().get(), Reservation::AnswerPage)) << i;
    }
    for (int i = 0; i < Addresses; ++i) {
        answerLogin(*holdings[size_t(i)], QStringLiteral("user:1"));
    }
    // Wake-ups are decided in the calls that answer the logins.
    EXPECT_EQ(ledger->wokenCount(), 1);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return receivers.front()->wokenCount == 1; }))
        << "the first address to be answered was not woken with the allowance";
    int handedOn = 0;
    for (int i = 0; i < Addresses; ++i) {
        handedOn += holdings[size_t(i)]->tryHandOn(receivers[size_t(i)].get(), Reservation::AnswerPage);
    }
    EXPECT_EQ(handedOn, 1) << "requests handed on past the account's bound";
    EXPECT_EQ(ledger->messagesInFlightOfAccount(QStringLiteral("user:1")), handedOn);
    EXPECT_EQ(ledger->waiterCount(), Addresses - handedOn);
    EXPECT_EQ(ledger->allowanceCount(), 1);

    // Everything goes back with the connections.
    holdings.clear();
    filler.report(Part::Unwritten, 0);
    EXPECT_EQ(ledger->totalLoad(), 0);
    EXPECT_EQ(ledger->waiterCount(), 0);
    EXPECT_EQ(ledger->allowanceCount(), 0);
}

// Answers larger than what the system's buffers take of a connection, so that what the ledger
// counts is what the connections hold.
constexpr qint64 LoginTestAnswerSize = 1024 * 1024;
constexpr qint64 LoginTestBound = 1024 * 1024;
constexpr qint64 LoginTestUnbounded = qint64(1) << 40;
constexpr int LoginTestRequests = 8;

// A pool whose receiver answers a request that reserves a page with a large answer ("<request
// id>:" and padding), and a login as the login's handler does: on a later turn, its response
// first, then the connection is bound to its account (a name "refused" fails and binds
// nothing). Logins wait for answerLogins() unless they are answered at once. Connections of
// the addresses given are bound to their accounts as they come.
struct LoginTestServer
{
    enum class Logins { AnsweredAtOnce, AnsweredWhenAsked };

    LoginTestServer(const TcpConnectionSettings &settings, QHash<QString, QString> accountByAddress,
        const QString &loginAccount, Logins logins)
        : pool(settings)
        , receiver(&pool)
        , listener(&pool, 64 * 1024)
    {
        QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
            [this, accountByAddress](TcpConnection *connection) {
                created.append(connection);
                connection->setOutputAccount(accountByAddress.value(connection->peerAddress().toString()));
            });
        receiver.onMessage
            = [this, loginAccount, logins](const NetworkMessage &message, TcpConnection *connection) {
                  if (message.type() == NetworkMessageType::ServerHealthRequest) {
                      const QString text = QString::number(static_cast<const Request &>(message).requestId())
                          + QLatin1Char(':');
                      connection->sendToClientWithDeletion(new ServerErrorEvent(
                          text + QString(LoginTestAnswerSize - text.size(), QLatin1Char('x'))));
                  } else if (message.type() == NetworkMessageType::LoginRequest) {
                      const auto &login = static_cast<const LoginRequest &>(message);
                      pendingLogins.append(PendingLogin {connection, login.requestId(),
                          login.userName() == QLatin1String("refused") ? QString() : loginAccount});
                      if (logins == Logins::AnsweredAtOnce) {
                          answerLogins();
                      }
                  }
              };
    }

    void answerLogins()
    {
        for (const PendingLogin &login : std::as_const(pendingLogins)) {
            QTimer::singleShot(0, &pool, [this, login] {
                if (login.connection.isNull()) {
                    return;
                }
                const bool isRefused = login.account.isEmpty();
                login.connection->sendToClientWithDeletion(new LoginResponse(login.requestId,
                    isRefused ? LoginResponseStatus::InvalidPasswordError : LoginResponseStatus::Success,
                    isRefused ? QByteArray() : QByteArray(32, 's'), isRefused ? -1 : 1, false));
                if (!isRefused) {
                    login.connection->setOutputAccount(login.account);
                }
                ++answeredLogins;
            });
        }
        pendingLogins.clear();
    }

    // Requests that may answer with a page which reached the main thread from the connection.
    int pageRequestsFrom(const TcpConnection *connection) const
    {
        int count = 0;
        for (const TcpTestReceivedMessage &message : receiver.messages()) {
            count += message.connection == connection
                && message.type == NetworkMessageType::ServerHealthRequest;
        }
        return count;
    }

    bool hasSeenLoginOf(const TcpConnection *connection) const
    {
        for (const TcpTestReceivedMessage &message : receiver.messages()) {
            if (message.connection == connection && message.type == NetworkMessageType::LoginRequest) {
                return true;
            }
        }
        return false;
    }

    struct PendingLogin
    {
        QPointer<TcpConnection> connection;
        qint32 requestId = 0;
        QString account;
    };

    TcpConnectionPool pool;
    TcpTestReceiver receiver;
    TcpTestListener listener;
    QList<TcpConnection *> created;
    QList<PendingLogin> pendingLogins;
    int answeredLogins = 0;
};

QByteArray handshakeAndLoginFrames(const QString &userName)
{
    return tcpTestFrameOf(HandshakeRequest(1, 21, HostPort(), {}))
        + tcpTestFrameOf(
            LoginRequest(2, userName, QStringLiteral("secret"), ClientType::LinuxDesktop, QString(), true));
}

bool isWaitingForOutputRoom(const TcpConnection *connection)
{
    return connection->statistics().isWaitingForOutputRoom.load();
}

// A member's connection from one address holds the account past its bound. Members from four
// other addresses log in to it with their handshake, login and eight requests in one write, and
// never read; a fifth address's login is refused. Past the account's bound only its allowance
// goes on; the refused login's requests go on against their address alone. Once they read,
// every answer arrives, in order.
TEST(TcpOutputLedgerLoginSocketTest, RequestsSentWithALoginToAnAccountPastItsBoundGetOnlyItsAllowance)
{
    constexpr int Members = 4;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.maxPeerPendingOutputSize = LoginTestUnbounded;
    settings.maxAccountPendingOutputSize = LoginTestBound;
    settings.maxServerPendingOutputSize = LoginTestUnbounded;
    settings.reservedOutputPerMessage = LoginTestAnswerSize;
    LoginTestServer server(settings, {{QStringLiteral("127.0.0.1"), QStringLiteral("user:1")}},
        QStringLiteral("user:1"), LoginTestServer::Logins::AnsweredWhenAsked);
    const TcpOutputLedger &ledger = server.pool.outputLedger();
    const auto ledgerChanges = [&] { return qint64(ledger.changeCount()); };

    // Its first answer fills the account past its bound (with the socket's copies of it); its
    // next request waits.
    std::vector<std::unique_ptr<TcpTestHeldReader>> readers;
    readers.push_back(
        std::make_unique<TcpTestHeldReader>(server.listener.port(), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.created.size() == 1; }));
    TcpConnection *filler = server.created.first();
    for (int k = 1; k <= 3; ++k) {
        readers.front()->send(ServerHealthRequest(k));
    }
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            return isWaitingForOutputRoom(filler) && ledger.waiterCount() == 1
                && ledger.messagesInFlightOfAccount(QStringLiteral("user:1")) == 0;
        },
        ledgerChanges))
        << server.pageRequestsFrom(filler) << " requests answered";
    ASSERT_GT(ledger.byAccount(QStringLiteral("user:1")), LoginTestBound);

    for (int i = 0; i <= Members; ++i) {
        readers.push_back(std::make_unique<TcpTestHeldReader>(
            server.listener.port(), QStringLiteral("127.0.0.%1").arg(i + 2)));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.created.size() == Members + 2; }));
    const QList<TcpConnection *> members = server.created.mid(1, Members);
    TcpConnection *refused = server.created.last();
    for (int i = 1; i < int(readers.size()); ++i) {
        QByteArray burst = handshakeAndLoginFrames(
            i == int(readers.size()) - 1 ? QStringLiteral("refused") : QStringLiteral("member"));
        for (int k = 1; k <= LoginTestRequests; ++k) {
            burst += tcpTestFrameOf(ServerHealthRequest(10 + k));
        }
        readers[size_t(i)]->sendBytes(burst);
    }
    // Every login has reached the main thread and is not answered yet: what follows it waits
    // for its answer (had it been judged against its address alone, it would have gone on).
    const auto describe = [&] {
        QString text;
        for (TcpConnection *connection : std::as_const(server.created)) {
            text += QStringLiteral("[%1: %2 asked, waiting %3, held %4] ")
                        .arg(connection->peerAddress().toString())
                        .arg(server.pageRequestsFrom(connection))
                        .arg(isWaitingForOutputRoom(connection))
                        .arg(connection->outputHeld());
        }
        return text.toStdString();
    };
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            for (TcpConnection *connection : server.created.mid(1)) {
                if (!server.hasSeenLoginOf(connection)
                    || (server.pageRequestsFrom(connection) == 0 && !isWaitingForOutputRoom(connection))) {
                    return false;
                }
            }
            return true;
        },
        ledgerChanges))
        << describe();

    // Answered: each member's first request is judged against the account, the refused one's
    // requests against their address.
    server.answerLogins();
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            int waiting = 1;
            for (TcpConnection *connection : members) {
                if (!isWaitingForOutputRoom(connection)) {
                    return false;
                }
                ++waiting;
            }
            return server.answeredLogins == Members + 1 && ledger.waiterCount() == waiting
                && ledger.messagesInFlightOfAccount(QStringLiteral("user:1")) == 0
                && server.pageRequestsFrom(refused) == LoginTestRequests;
        },
        ledgerChanges))
        << describe();
    int pagesPastTheBound = 0;
    for (TcpConnection *connection : members) {
        pagesPastTheBound += server.pageRequestsFrom(connection);
    }
    EXPECT_EQ(pagesPastTheBound, 1) << "requests of the members handed on past the account's bound: "
                                    << describe();
    EXPECT_EQ(ledger.allowanceCount(), 1) << describe();

    // Once they read, every answer arrives, in order, none lost.
    QList<int> expectedCounts {3};
    for (int i = 1; i < int(readers.size()); ++i) {
        expectedCounts.append(LoginTestRequests);
    }
    ASSERT_TRUE(tcpTestReadAllAnswers(readers, expectedCounts)) << describe();
    EXPECT_EQ(readers.front()->answerIds(), (QList<int> {1, 2, 3}));
    const QList<int> expectedIds {11, 12, 13, 14, 15, 16, 17, 18};
    for (int i = 1; i < int(readers.size()); ++i) {
        const TcpTestHeldReader &reader = *readers[size_t(i)];
        EXPECT_EQ(reader.answerIds(), expectedIds) << i;
        ASSERT_GE(reader.types().size(), 2) << i;
        EXPECT_EQ(reader.types().at(0).name(), QStringLiteral("HandshakeResponse")) << i;
        EXPECT_EQ(reader.types().at(1).name(), QStringLiteral("LoginResponse")) << i;
        EXPECT_TRUE(reader.isConnected()) << i;
    }
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return ledger.total() == 0 && ledger.waiterCount() == 0;
    })) << ledger.total()
        << " held, " << ledger.waiterCount() << " waiting";
}

// Four connections of one address hold unread answers past its bound, one of them with its
// allowance. A fifth connection from that address, a neighbour, sends its handshake and login
// in one write: both are answered, and so is its keep-alive, while the address's other
// connections still hold everything.
TEST(TcpOutputLedgerLoginSocketTest, ANeighbourLogsInAndPingsWhileItsAddressHoldsUnreadAnswers)
{
    constexpr int Flooders = 4;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.maxPeerPendingOutputSize = LoginTestBound;
    settings.maxAccountPendingOutputSize = LoginTestUnbounded;
    settings.maxServerPendingOutputSize = LoginTestUnbounded;
    settings.reservedOutputPerMessage = LoginTestAnswerSize;
    LoginTestServer server(settings, {}, QStringLiteral("user:5"), LoginTestServer::Logins::AnsweredAtOnce);
    const TcpOutputLedger &ledger = server.pool.outputLedger();
    const PeerKey address(QHostAddress(QStringLiteral("127.0.0.1")));
    const auto ledgerChanges = [&] { return qint64(ledger.changeCount()); };

    std::vector<std::unique_ptr<TcpTestHeldReader>> flood;
    for (int i = 0; i < Flooders; ++i) {
        flood.push_back(
            std::make_unique<TcpTestHeldReader>(server.listener.port(), QStringLiteral("127.0.0.1")));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.created.size() == Flooders; }));
    for (int k = 1; k <= LoginTestRequests; ++k) {
        for (const auto &reader : flood) {
            reader->send(ServerHealthRequest(k));
        }
    }
    // Settled: every flooding connection waits, and none has a request in flight.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            for (TcpConnection *connection : std::as_const(server.created)) {
                if (!isWaitingForOutputRoom(connection)) {
                    return false;
                }
            }
            return ledger.waiterCount() == Flooders && ledger.messagesInFlightOfPeer(address) == 0;
        },
        ledgerChanges))
        << ledger.waiterCount() << " waiting";
    ASSERT_GT(ledger.loadOfPeer(address), LoginTestBound);
    ASSERT_EQ(ledger.allowanceCount(), 1);
    const qint64 allowancesTaken = ledger.allowancesTaken();

    TcpTestClient neighbour(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.created.size() == Flooders + 1; }));
    TcpConnection *connection = server.created.last();
    neighbour.sendBytes(handshakeAndLoginFrames(QStringLiteral("neighbour")));
    // Each answer moves the ledger; when they wait, nothing does.
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return neighbour.receivedPayloads().size() >= 2; }, ledgerChanges))
        << "the neighbour's handshake and login waited behind its address's unread answers ("
        << neighbour.receivedPayloads().size() << " answered, waiting " << isWaitingForOutputRoom(connection)
        << ")";
    ASSERT_EQ(neighbour.receivedPayloads().size(), 2);
    EXPECT_EQ(tcpTestPayloadType(neighbour.receivedPayloads().at(0)).type,
        NetworkMessageType(NetworkMessageType::HandshakeResponse).value());
    EXPECT_EQ(tcpTestPayloadType(neighbour.receivedPayloads().at(1)).type,
        NetworkMessageType(NetworkMessageType::LoginResponse).value());
    neighbour.send(TcpPingRequest(3, 0, 0));
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return neighbour.receivedPayloads().size() >= 3; }, ledgerChanges))
        << "the neighbour's keep-alive waited behind its address's unread answers (waiting "
        << isWaitingForOutputRoom(connection) << ")";
    ASSERT_EQ(neighbour.receivedPayloads().size(), 3);
    EXPECT_EQ(tcpTestPayloadType(neighbour.receivedPayloads().at(2)).type,
        NetworkMessageType(NetworkMessageType::TcpPingResponse).value());
    EXPECT_EQ(ledger.allowancesTaken(), allowancesTaken) << "the neighbour took an allowance";
    EXPECT_GT(ledger.loadOfPeer(address), LoginTestBound);
    EXPECT_EQ(ledger.waiterCount(), Flooders);

    // Once they read, the flood gets every answer, in order.
    ASSERT_TRUE(tcpTestReadAllAnswers(flood, QList<int>(Flooders, LoginTestRequests)));
    for (const auto &reader : flood) {
        EXPECT_EQ(reader->answerIds(), (QList<int> {1, 2, 3, 4, 5, 6, 7, 8}));
    }
    EXPECT_TRUE(neighbour.isConnected());
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return ledger.total() == 0 && ledger.waiterCount() == 0;
    })) << ledger.total()
        << " held, " << ledger.waiterCount() << " waiting";
}

// Four connections of user:1 hold unread answers past the account's bound, one of them with its
// allowance. A member logs in from another address with a request, a keep-alive and another
// request behind the login in one write, and pings again once answered: its requests wait for the
// account's room, its keep-alives do not. Once the others read, the requests are answered too, in
// the order they came.
TEST(TcpOutputLedgerLoginSocketTest, AMembersKeepAlivesGoPastItsRequestThatWaitsForTheAccountsRoom)
{
    constexpr int Flooders = 4;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.maxPeerPendingOutputSize = LoginTestUnbounded;
    settings.maxAccountPendingOutputSize = LoginTestBound;
    settings.maxServerPendingOutputSize = LoginTestUnbounded;
    settings.reservedOutputPerMessage = LoginTestAnswerSize;
    LoginTestServer server(settings, {{QStringLiteral("127.0.0.1"), QStringLiteral("user:1")}},
        QStringLiteral("user:1"), LoginTestServer::Logins::AnsweredAtOnce);
    const TcpOutputLedger &ledger = server.pool.outputLedger();
    const auto ledgerChanges = [&] { return qint64(ledger.changeCount()); };

    std::vector<std::unique_ptr<TcpTestHeldReader>> flood;
    for (int i = 0; i < Flooders; ++i) {
        flood.push_back(
            std::make_unique<TcpTestHeldReader>(server.listener.port(), QStringLiteral("127.0.0.1")));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.created.size() == Flooders; }));
    for (int k = 1; k <= LoginTestRequests; ++k) {
        for (const auto &reader : flood) {
            reader->send(ServerHealthRequest(k));
        }
    }
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            return ledger.waiterCount() == Flooders
                && ledger.messagesInFlightOfAccount(QStringLiteral("user:1")) == 0;
        },
        ledgerChanges))
        << ledger.waiterCount() << " waiting";
    ASSERT_GT(ledger.byAccount(QStringLiteral("user:1")), LoginTestBound);
    ASSERT_EQ(ledger.allowanceCount(), 1);

    TcpTestClient member(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.created.size() == Flooders + 1; }));
    TcpConnection *connection = server.created.last();
    member.sendBytes(handshakeAndLoginFrames(QStringLiteral("member"))
        + tcpTestFrameOf(ServerHealthRequest(10)) + tcpTestFrameOf(TcpPingRequest(11, 0, 0))
        + tcpTestFrameOf(ServerHealthRequest(13)));
    const auto types = [&] {
        QList<qint16> received;
        for (const QByteArray &payload : member.receivedPayloads()) {
            received.append(tcpTestPayloadType(payload).type);
        }
        return received;
    };
    const qint16 pingResponse = NetworkMessageType(NetworkMessageType::TcpPingResponse).value();
    const QList<qint16> loggedInAndPinged {NetworkMessageType(NetworkMessageType::HandshakeResponse).value(),
        NetworkMessageType(NetworkMessageType::LoginResponse).value(), pingResponse};
    // Each answer moves the ledger; when they wait, nothing does.
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return member.receivedPayloads().size() >= 3; }, ledgerChanges))
        << "the keep-alive sent with the login waited behind the request before it ("
        << member.receivedPayloads().size() << " answered, waiting " << isWaitingForOutputRoom(connection)
        << ")";
    ASSERT_EQ(types(), loggedInAndPinged);
    member.send(TcpPingRequest(12, 0, 0));
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return member.receivedPayloads().size() >= 4; }, ledgerChanges))
        << "the keep-alive sent after the login waited behind the request before it (waiting "
        << isWaitingForOutputRoom(connection) << ")";
    ASSERT_EQ(types(), loggedInAndPinged + QList<qint16> {pingResponse});
    EXPECT_EQ(server.pageRequestsFrom(connection), 0) << "the request went on past the account's bound";
    EXPECT_TRUE(isWaitingForOutputRoom(connection));
    EXPECT_EQ(ledger.waiterCount(), Flooders + 1);
    EXPECT_EQ(ledger.allowanceCount(), 1);

    // Once the others read, the requests are answered, after the keep-alives and in order.
    ASSERT_TRUE(tcpTestReadAllAnswers(flood, QList<int>(Flooders, LoginTestRequests)))
        << "the answers stopped coming (the member waiting " << isWaitingForOutputRoom(connection)
        << ", allowances " << ledger.allowanceCount() << ", waiters " << ledger.waiterCount() << ")";
    ASSERT_TRUE(member.waitForPayloads(6)) << "the waiting requests were never answered";
    EXPECT_EQ(server.receiver.requestIdsOf(connection), (QList<qint32> {1, 2, 11, 12, 10, 13}));
    QList<int> answerIds;
    for (const QByteArray &payload : member.receivedPayloads().mid(4)) {
        QByteArray frames = tcpTestFrameOfPayload(payload);
        tcpTestTakeAnswers(&frames, &answerIds);
    }
    EXPECT_EQ(answerIds, (QList<int> {10, 13}));
    EXPECT_TRUE(member.isConnected());
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return ledger.total() == 0 && ledger.waiterCount() == 0;
    })) << ledger.total()
        << " held, " << ledger.waiterCount() << " waiting";
}

} // namespace
