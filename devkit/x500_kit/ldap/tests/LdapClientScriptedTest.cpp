/*
 * Runs the LDAP client against a scripted peer on the loopback interface with a real event loop.
 * The fixture connects, binds and records state changes and message ids; a test then sends
 * hand-made responses through the peer and waits until the client, a search or an operation
 * reaches the expected state. Message ids tie the two sides together: the bind takes 1, so the
 * first request after connectAndBind has 2, and scripted answers must use these numbers. Answers
 * arrive while the event loop runs, so checks follow a wait, or settle() where nothing should
 * happen.
 */
#include <gtest/gtest.h>

#include "Asn1ArgList.h"
#include "LdapOperationResult.h"
#include "LdapSearchEqualityMatchFilter.h"
#include "LdapSearchResults.h"
#include "ScriptedLdapPeer.h"
#include "impl/LDAPClientImpl.h"
#include "impl/LDAPMessage.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// These octets are 0x60, a constructed APPLICATION tag, plus the operation's number: 0x6f is 0x60
// + 15, the CompareResponse.
constexpr quint8 BindResponseOctet = 0x61;
constexpr quint8 SearchResultEntryOctet = 0x64;
constexpr quint8 SearchResultDoneOctet = 0x65;
constexpr quint8 ModifyResponseOctet = 0x67;
constexpr quint8 CompareResponseOctet = 0x6f;
constexpr quint8 SearchResultReferenceOctet = 0x73;

// A valid search for tests that care about the answer and not the question. The peer does not
// evaluate the filter, so scripted entries need not match uid=abc.
LdapSearchOptions scriptedSearchOptions()
{
    return LdapSearchOptions(QStringLiteral("o=x"), LdapSearchOptions::WholeSubtree,
        LdapSearchOptions::DerefAlways, 0, 8, false,
        QSharedPointer<LdapSearchEqualityMatchFilter>::create(QStringLiteral("uid"), "abc"),
        {QStringLiteral("uid")});
}

// The message id of a request as the peer received it.
qint32 scriptedRequestId(const QByteArray &content)
{
    // The content begins behind the outer SEQUENCE header, so element 0 is the message id. When it
    // does not decode, -1 comes back, which equals none of the ids expected here.
    Asn1ArgList elements;
    qint32 id = -1;
    if (Asn1ArgList::fromByteArray(content, &elements))
        elements.getInteger(0, &id);
    return id;
}

// The identifier octet of a request's protocol operation.
quint8 scriptedRequestOperation(const QByteArray &content)
{
    Asn1ArgList elements;
    QByteArray operation;
    // Element 1 is the protocol operation, fetched so that its first octet is the identifier, 0x63
    // for a search. When there is none, 0 comes back and the comparison in the test fails.
    if (!Asn1ArgList::fromByteArray(content, &elements) || !elements.getElement(1, true, &operation))
        return 0;
    return quint8(operation.at(0));
}

} // namespace

class LdapScriptedClient : public testing::Test
{
protected:
    void SetUp() override
    {
        // The null parent leaves the unique_ptr as sole owner, so a test may destroy the client
        // early with reset().
        m_client = std::make_unique<ldap_impl::LDAPClientImpl>(nullptr);
        // The state is read while the signal is delivered, so m_states holds the states in the
        // order they were announced, and a signal without a change would show up as a duplicate.
        QObject::connect(
            m_client.get(), &LdapClient::stateChanged, [this] { m_states.append(m_client->state()); });
        // Each message handed out is recorded whatever its id, including those that no search or
        // operation claims.
        QObject::connect(m_client.get(), &ldap_impl::LDAPClientImpl::newLDAPMessage,
            [this](const ldap_impl::LDAPMessage &message) { m_messageIds.append(message.m_messageId); });
    }

    // Returns false on a time-out, so callers wrap it in ASSERT_TRUE and do not go on in the wrong
    // state.
    bool waitForState(LdapClient::State state, int timeoutMs = 30000)
    {
        return test_support::runEventLoopUntil([&] { return m_client->state() == state; }, timeoutMs);
    }

    // The helper returns void because the fatal assertions require it. It waits for both sides,
    // since the peer may accept the connection before the client announces Connected.
    void connectPlain()
    {
        m_client->connect(QStringLiteral("127.0.0.1"), m_peer.port(), false);
        ASSERT_TRUE(m_peer.waitForConnection());
        ASSERT_TRUE(waitForState(LdapClient::Connected));
    }

    // Uses up message id 1 for the bind and then clears m_states, so that a test sees later
    // changes alone. m_messageIds still holds the 1, and tests that count messages clear it
    // themselves.
    void connectAndBind()
    {
        connectPlain();
        m_client->bind(QStringLiteral("cn=admin,o=x"), QStringLiteral("secret"));
        // The answer goes out after the request has arrived, as with a real server; the request
        // count also starts at 1 for the tests that wait for further ones.
        ASSERT_TRUE(m_peer.waitForRequests(1));
        m_peer.send(scriptedLdapResponse(1, BindResponseOctet, scriptedLdapResult(0)));
        ASSERT_TRUE(waitForState(LdapClient::Bound));
        m_states.clear();
    }

    // Lets the event loop run for a while so that anything pending happens.
    static void settle() { test_support::runEventLoopFor(100); }

    ScriptedLdapPeer m_peer;
    std::unique_ptr<ldap_impl::LDAPClientImpl> m_client;
    QList<LdapClient::State> m_states;
    QList<qint32> m_messageIds;
};

TEST_F(LdapScriptedClient, BindsAndNumbersRequestsFromOne)
{
    EXPECT_EQ(m_client->state(), LdapClient::Disconnected);
    connectPlain();
    EXPECT_EQ(m_states, QList<LdapClient::State>({LdapClient::Connected}));
    m_client->bind(QStringLiteral("cn=admin,o=x"), QStringLiteral("secret"));
    ASSERT_TRUE(m_peer.waitForRequests(1));
    // Read by parts: 02 01 01 is the message id, 60 19 the bind request of 25 octets, 02 01 03 the
    // protocol version, 04 0c the DN of 12 octets and 80 06 the simple password of 6; 3 + 14 + 8 =
    // 25.
    EXPECT_EQ(m_peer.requests().first(),
        QByteArray::fromHex("020101 6019 020103 040c636e3d61646d696e2c6f3d78 8006736563726574"));
    // Sending the request does not make the client bound; the state waits for the answer.
    EXPECT_EQ(m_client->state(), LdapClient::Connected);
    m_peer.send(scriptedLdapResponse(1, BindResponseOctet, scriptedLdapResult(0)));
    ASSERT_TRUE(waitForState(LdapClient::Bound));
    EXPECT_EQ(m_states, QList<LdapClient::State>({LdapClient::Connected, LdapClient::Bound}));

    test_support::LogCapture log;
    ASSERT_NE(m_client->search(scriptedSearchOptions()), nullptr);
    // A call the client turns down returns null and must not use up a message id. The search took
    // 2, and the remove after the refused add and modify still gets 3.
    EXPECT_EQ(m_client->add(QStringLiteral("o=y"),
                  {LdapAttribute(QStringLiteral("o"), {"y"}), LdapAttribute(QStringLiteral("cn"), {})}),
        nullptr);
    EXPECT_TRUE(log.contains(QtCriticalMsg,
        QStringLiteral(
            "Can't do LDAP Add operation with empty LdapAttribute values, LdapAttribute name: cn")));
    EXPECT_EQ(m_client->modify(QStringLiteral("o=y"),
                  {LdapModifyOption(LdapModifyOption::Delete, LdapAttribute(QStringLiteral("cn"), {}))}),
        nullptr);
    EXPECT_TRUE(log.contains(QtCriticalMsg,
        QStringLiteral(
            "Can't do LDAP MODIFY operation with empty LdapAttribute values, LdapAttribute name: cn")));
    ASSERT_NE(m_client->remove(QStringLiteral("o=y")), nullptr);
    ASSERT_NE(m_client->compare(QStringLiteral("o=y"), QStringLiteral("o"), "y"), nullptr);
    // The four are bind, search, remove and compare; the refused add and modify left nothing on
    // the wire.
    ASSERT_TRUE(m_peer.waitForRequests(4));
    const QList<QByteArray> requests = m_peer.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(scriptedRequestId(requests[1]), 2);
    EXPECT_EQ(scriptedRequestOperation(requests[1]), 0x63);
    EXPECT_EQ(scriptedRequestId(requests[2]), 3);
    // A delete request is the bare DN, so its tag is primitive: 0x40 + 10 = 0x4a, without the
    // constructed bit 0x20 that the search's 0x63 has.
    EXPECT_EQ(scriptedRequestOperation(requests[2]), 0x4a);
    EXPECT_EQ(scriptedRequestId(requests[3]), 4);

    // Another successful Bind response, whatever its id, changes nothing.
    m_peer.send(scriptedLdapResponse(9, BindResponseOctet, scriptedLdapResult(0)));
    settle();
    EXPECT_EQ(m_states, QList<LdapClient::State>({LdapClient::Connected, LdapClient::Bound}));
    // The second bind response is still handed out as a message, though it leaves the state alone.
    EXPECT_EQ(m_messageIds, QList<qint32>({1, 9}));
}

TEST_F(LdapScriptedClient, CallsInTheWrongStateDoNothing)
{
    // Connected, not bound: nothing that needs a bind is sent.
    connectPlain();
    EXPECT_EQ(m_client->search(scriptedSearchOptions()), nullptr);
    EXPECT_EQ(m_client->add(QStringLiteral("o=y"), {LdapAttribute(QStringLiteral("o"), {"y"})}), nullptr);
    EXPECT_EQ(m_client->remove(QStringLiteral("o=y")), nullptr);
    EXPECT_EQ(m_client->compare(QStringLiteral("o=y"), QStringLiteral("o"), "y"), nullptr);
    EXPECT_EQ(m_client->modifyDN(QStringLiteral("o=y"), QStringLiteral("o=z"), true, QString()), nullptr);
    EXPECT_EQ(m_client->modify(QStringLiteral("o=y"), {}), nullptr);
    // These two calls return nothing, so their lack of effect has to be read from the peer: no
    // octets received and still one connection.
    m_client->unbind();
    m_client->connect(QStringLiteral("127.0.0.1"), m_peer.port(), false);
    // A request sent by mistake needs time to reach the peer; without this pause the check for
    // emptiness could pass too early.
    settle();
    EXPECT_TRUE(m_peer.received().isEmpty());
    EXPECT_EQ(m_peer.connectionCount(), 1);
    EXPECT_EQ(m_states, QList<LdapClient::State>({LdapClient::Connected}));

    // Bound: neither bind nor connect is taken again.
    m_client->bind(QStringLiteral("cn=admin,o=x"), QStringLiteral("secret"));
    ASSERT_TRUE(m_peer.waitForRequests(1));
    m_peer.send(scriptedLdapResponse(1, BindResponseOctet, scriptedLdapResult(0)));
    ASSERT_TRUE(waitForState(LdapClient::Bound));
    m_client->bind(QStringLiteral("cn=other,o=x"), QStringLiteral("secret"));
    m_client->connect(QStringLiteral("127.0.0.1"), m_peer.port(), false);
    settle();
    // The one request is the first bind. The second bind and the connect left no trace at the
    // peer.
    EXPECT_EQ(m_peer.requests().size(), 1);
    EXPECT_EQ(m_peer.connectionCount(), 1);

    // After an error the client is finished.
    m_peer.closeConnection();
    // The peer closing the connection counts as Error, not as Disconnected, and Error is final:
    // the connect below does not open a second connection.
    ASSERT_TRUE(waitForState(LdapClient::Error));
    m_client->connect(QStringLiteral("127.0.0.1"), m_peer.port(), false);
    settle();
    EXPECT_EQ(m_client->state(), LdapClient::Error);
    EXPECT_EQ(m_peer.connectionCount(), 1);
}

TEST_F(LdapScriptedClient, PortWarningsAndARefusedConnection)
{
    test_support::LogCapture log;
    // Nothing listens on the port: the client still tries, in plain TCP, and fails.
    m_client->connect(QStringLiteral("127.0.0.1"), 636, false);
    // The port warning is logged during connect itself, so it can be checked before the event loop
    // runs; the refusal needs the loop.
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("You set LDAP port 636 AND NOT using SSL")));
    ASSERT_TRUE(waitForState(LdapClient::Error));
    // On failure the last log line is printed to show the real text. The test for an empty list is
    // needed because last() requires an element.
    EXPECT_TRUE(
        log.contains(QtCriticalMsg, QStringLiteral("Error Connection refused, connection: 127.0.0.1:636")))
        << (log.lines().isEmpty() ? std::string() : log.lines().last().text.toStdString());
    EXPECT_EQ(m_states, QList<LdapClient::State>({LdapClient::Error}));

    ldap_impl::LDAPClientImpl other(nullptr);
    // Nothing waits for this connection: the warning is all that matters, and the client goes away
    // at the end of the test whatever became of the attempt.
    other.connect(QStringLiteral("127.0.0.1"), 389, true);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("You set LDAP port 389 AND using SSL")));
}

TEST_F(LdapScriptedClient, ADnWithoutPasswordIsNeverSent)
{
    connectPlain();
    test_support::LogCapture log;
    // A name with an empty password is what LDAP calls an unauthenticated bind, which a server may
    // answer with success without checking anything. The client refuses it locally so that nobody
    // takes that for a login.
    m_client->bind(QStringLiteral("uid=a,o=x"), QString());
    // The refusal is reported in a later turn of the event loop, so a caller still sees Connected
    // right after the call.
    EXPECT_EQ(m_client->state(), LdapClient::Connected);
    ASSERT_TRUE(waitForState(LdapClient::BindFailed));
    settle();
    EXPECT_TRUE(m_peer.received().isEmpty());
    // The warning names the DN, so that the log shows which bind was refused.
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("uid=a,o=x")));
    EXPECT_EQ(m_states, QList<LdapClient::State>({LdapClient::Connected, LdapClient::BindFailed}));

    // Both empty: the anonymous bind is sent, with the first message id.
    ldap_impl::LDAPClientImpl anonymous(nullptr);
    // A second client is needed because the first has ended in BindFailed. As that one sent
    // nothing, this bind is the first request the peer sees.
    anonymous.connect(QStringLiteral("127.0.0.1"), m_peer.port(), false);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return anonymous.state() == LdapClient::Connected; }));
    anonymous.bind(QString(), QString());
    ASSERT_TRUE(m_peer.waitForRequests(1));
    // The body has 7 octets: 3 for the version, 2 for the empty DN and 2 for the empty password.
    EXPECT_EQ(m_peer.requests().first(), QByteArray::fromHex("020101 6007 020103 0400 8000"));
}

TEST_F(LdapScriptedClient, RefusedBindsAreBindFailedWithTheResultLogged)
{
    // 49 is a code of the standard, 4096 is not and is decoded as Other (80). Both must end the
    // bind, or a caller would wait forever on an unknown code.
    for (const qint32 code : {49, 4096}) {
        // Each round has its own peer and client, because BindFailed is final and the counts below
        // start from zero.
        ScriptedLdapPeer peer;
        ldap_impl::LDAPClientImpl client(nullptr);
        int changes = 0;
        QObject::connect(&client, &LdapClient::stateChanged, [&] { ++changes; });
        client.connect(QStringLiteral("127.0.0.1"), peer.port(), false);
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return client.state() == LdapClient::Connected; }));
        client.bind(QStringLiteral("cn=admin,o=x"), QStringLiteral("wrong"));
        ASSERT_TRUE(peer.waitForRequests(1));
        test_support::LogCapture log;
        peer.send(
            scriptedLdapResponse(1, BindResponseOctet, scriptedLdapResult(code, "invalid credentials")));
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return client.state() == LdapClient::BindFailed; }));
        // The two changes are Connected and BindFailed.
        EXPECT_EQ(changes, 2);
        const QString expected = code == 49
            ? QStringLiteral("LDAP bind error, result: m_code=InvalidCredentials (49), m_dn=, "
                             "m_diagnosticMessage=invalid credentials")
            : QStringLiteral("LDAP bind error, result: m_code=Other (80), m_dn=, "
                             "m_diagnosticMessage=invalid credentials");
        EXPECT_TRUE(log.contains(QtDebugMsg, expected)) << code;
        // The password never reaches the log.
        for (const auto &line : log.lines())
            EXPECT_FALSE(line.text.contains(QStringLiteral("wrong")));
        // A second refusal changes nothing, and neither bind nor connect is taken again.
        peer.send(scriptedLdapResponse(1, BindResponseOctet, scriptedLdapResult(code)));
        // A right password does not help any more: the client stays in BindFailed and sends
        // nothing, which the counts below confirm.
        client.bind(QStringLiteral("cn=admin,o=x"), QStringLiteral("right"));
        client.connect(QStringLiteral("127.0.0.1"), peer.port(), false);
        settle();
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(peer.requests().size(), 1);
        EXPECT_EQ(peer.connectionCount(), 1);
    }
}

TEST_F(LdapScriptedClient, OneMessagePerTurnWhateverTheReads)
{
    connectAndBind();
    // Two responses in one write: the second waits for a later turn.
    bool turnPassed = false;
    QList<bool> turnPassedAtMessage;
    QObject::connect(
        m_client.get(), &ldap_impl::LDAPClientImpl::newLDAPMessage, [&](const ldap_impl::LDAPMessage &) {
            // Each message notes whether the zero timer started by the one before it has fired,
            // then starts a new one. The first has no predecessor and notes false; the second must
            // note true, which proves that the event loop turned in between.
            turnPassedAtMessage.append(turnPassed);
            turnPassed = false;
            QTimer::singleShot(0, [&] { turnPassed = true; });
        });
    // Removes the id 1 that the bind response left in the list.
    m_messageIds.clear();
    // No request has the ids 20 and 21. Messages are handed out before anyone claims them, so the
    // test needs no pending operation.
    m_peer.send(scriptedLdapResponse(20, ModifyResponseOctet, scriptedLdapResult(0))
        + scriptedLdapResponse(21, ModifyResponseOctet, scriptedLdapResult(0)));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_messageIds.size() == 2; }));
    EXPECT_EQ(m_messageIds, QList<qint32>({20, 21}));
    EXPECT_EQ(turnPassedAtMessage, QList<bool>({false, true}));

    // One response over three writes: handed out once, after the last.
    const QByteArray response = scriptedLdapResponse(22, ModifyResponseOctet, scriptedLdapResult(0, "three"));
    m_messageIds.clear();
    // The first cut leaves the identifier 0x30 without its length, the second has a full header
    // but part of the content. Both kinds of incomplete message must wait without a signal.
    m_peer.send(response.left(1));
    settle();
    m_peer.send(response.mid(1, 5));
    settle();
    EXPECT_TRUE(m_messageIds.isEmpty());
    m_peer.send(response.mid(6));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !m_messageIds.isEmpty(); }));
    // Gives a second delivery of the same message time to show up before the list is compared.
    settle();
    EXPECT_EQ(m_messageIds, QList<qint32>({22}));

    // Octets without any message start are dropped; the next message is still read.
    for (const int garbage : {1024, 1025}) {
        // The two sizes lie on either side of MaxOctetsWithoutMessageStart: 1024 octets are kept
        // until the next message's 0x30 shows where to cut, while a buffer of 1025 is cleared at
        // once. The filler g is 0x67, so it is not taken for a message start. The size also serves
        // as message id, which tells the rounds apart.
        m_messageIds.clear();
        m_peer.send(QByteArray(garbage, 'g'));
        settle();
        m_peer.send(scriptedLdapResponse(garbage, ModifyResponseOctet, scriptedLdapResult(0)));
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !m_messageIds.isEmpty(); }));
        EXPECT_EQ(m_messageIds, QList<qint32>({garbage}));
    }
    EXPECT_EQ(m_client->state(), LdapClient::Bound);
}

TEST_F(LdapScriptedClient, ADroppedMessageDoesNotStrandTheNextOne)
{
    connectAndBind();
    LdapSearchResults *search = m_client->search(scriptedSearchOptions());
    ASSERT_NE(search, nullptr);
    test_support::LogCapture log;
    Asn1ArgList uris;
    uris.appendOctetString(QStringLiteral("ldap://elsewhere/o=x"));
    // Both messages go out in one write, so by the time the reference is dropped the Done may
    // already lie in the client's buffer with no further data to announce it. The client has to go
    // on to it by itself, or the search would stay InProgress.
    m_peer.send(scriptedLdapResponse(2, SearchResultReferenceOctet, uris.toByteArray())
        + scriptedLdapResponse(2, SearchResultDoneOctet, scriptedLdapResult(0)));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return search->state() == LdapSearchResults::Done; }));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unhandled LDAPMessage: ")));
}

TEST_F(LdapScriptedClient, AnUnreadableStreamEndsTheConnection)
{
    // In the first case 0x80 is the indefinite form, in the second 0x85 announces five length
    // octets; takeFirst calls both Malformed, and they share one log text. In the third,
    // 0x02000001 is 33554433, one more than MaxMessageSize, and 4096 octets of content must be
    // enough for the client to give up.
    const struct
    {
        QByteArray bytes;
        const char *log;
    } cases[] = {{QByteArray::fromHex("3080 020101 6107 0a0100 0400 0400 0000"), "indefinite form"},
        {QByteArray::fromHex("3085 0000000001"), "indefinite form"},
        {QByteArray::fromHex("3084 02000001") + QByteArray(4096, 'x'), "more than 33554432 octets"}};
    for (const auto &c : cases) {
        // An error ends a client for good, so each case gets a new client and peer.
        ScriptedLdapPeer peer;
        ldap_impl::LDAPClientImpl client(nullptr);
        client.connect(QStringLiteral("127.0.0.1"), peer.port(), false);
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return client.state() == LdapClient::Connected; }));
        test_support::LogCapture log;
        peer.send(c.bytes);
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return client.state() == LdapClient::Error; }));
        EXPECT_TRUE(log.contains(QtCriticalMsg, QString::fromLatin1(c.log))) << c.log;
        // The client dropped the connection.
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return !peer.isConnected(); }));
    }
}

TEST_F(LdapScriptedClient, ATlsHandshakeThatNeverEndsTimesOut)
{
    // Shortens the default of 15 seconds. It must come before connect, since the timer starts with
    // the interval it has when the host lookup or connection begins.
    m_client->setConnectTimeout(300);
    test_support::LogCapture log;
    m_client->connect(QStringLiteral("127.0.0.1"), m_peer.port(), true);
    ASSERT_TRUE(m_peer.waitForConnection());
    // The peer accepted TCP and stays silent.
    ASSERT_TRUE(waitForState(LdapClient::Error, 30000));
    // TCP was connected, so this shows that for TLS the timer runs on until the handshake is done.
    EXPECT_TRUE(
        log.contains(QtCriticalMsg, QStringLiteral("Error The socket operation timed out., connection: ")));
    // Connected is missing from the list: over TLS an accepted TCP connection alone does not count
    // as connected.
    EXPECT_EQ(m_states, QList<LdapClient::State>({LdapClient::Error}));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return !m_peer.isConnected(); }));
}

TEST_F(LdapScriptedClient, SearchCollectsEntriesUntilItsDone)
{
    connectAndBind();
    LdapSearchResults *search = m_client->search(scriptedSearchOptions());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->client(), m_client.get());
    EXPECT_EQ(search->searchOptions().m_baseDn, QStringLiteral("o=x"));
    int changes = 0;
    QObject::connect(search, &LdapSearchResults::stateChanged, [&] { ++changes; });

    // The entry in the middle carries id 7, which belongs to no request here, and must not enter
    // the list. The second match is sent last, so once two entries are there all three messages
    // have been handled.
    m_peer.send(scriptedLdapResponse(2, SearchResultEntryOctet, scriptedLdapEntry("uid=a,o=x", "uid", "a"))
        + scriptedLdapResponse(7, SearchResultEntryOctet, scriptedLdapEntry("uid=other,o=x", "uid", "o"))
        + scriptedLdapResponse(2, SearchResultEntryOctet, scriptedLdapEntry("uid=b,o=x", "uid", "b")));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return search->entries().size() == 2; }));
    settle();
    EXPECT_EQ(search->state(), LdapSearchResults::InProgress);
    // The result stays null until a SearchResultDone arrives, which tells a running search from
    // one that succeeded without entries.
    EXPECT_TRUE(search->result().m_isNull);

    // A SearchResultDone that carries controls.
    Asn1ArgList control;
    control.appendOctetString(QStringLiteral("1.2.840.113556.1.4.319"));
    Asn1ArgList controls;
    controls.appendSequence(control);
    const QByteArray done = scriptedLdapResponse(2, SearchResultDoneOctet, scriptedLdapResult(0));
    Asn1ArgList withControls;
    withControls.appendContextConstructed(0, controls);
    // Controls stand behind the operation inside the outer SEQUENCE, so its header has to be built
    // again: mid(2) drops the old identifier and the single length octet.
    QByteArray doneWithControls = done.mid(2) + withControls.toByteArray();
    // The length is put in front first and 0x30 then goes before it. One octet can hold the length
    // as long as the content stays below 128 octets.
    doneWithControls.prepend(char(doneWithControls.size()));
    doneWithControls.prepend(char(0x30));
    m_peer.send(doneWithControls);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return search->state() == LdapSearchResults::Done; }));
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(search->entries().size(), 2);
    EXPECT_EQ(search->entries()[0].m_dn, QStringLiteral("uid=a,o=x"));
    EXPECT_EQ(search->entries()[1].m_dn, QStringLiteral("uid=b,o=x"));
    EXPECT_FALSE(search->result().m_isNull);
    EXPECT_EQ(search->result().m_code, LdapResultCode(LdapResultCode::Success));

    // Late arrivals: an entry is still kept; another Done takes its result without a signal.
    m_peer.send(scriptedLdapResponse(2, SearchResultEntryOctet, scriptedLdapEntry("uid=c,o=x", "uid", "c"))
        + scriptedLdapResponse(2, SearchResultDoneOctet, scriptedLdapResult(4)));
    // The entry was sent before this Done and messages are handled in order, so the wait for code
    // 4 covers the entry too.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return search->result().m_code.value() == 4; }));
    EXPECT_EQ(search->entries().size(), 3);
    EXPECT_EQ(changes, 1);

    // A search that ends in NoSuchObject is Done without entries.
    LdapSearchResults *missing = m_client->search(scriptedSearchOptions());
    ASSERT_NE(missing, nullptr);
    // The second search has id 3; code 32 is noSuchObject, which ends a search as Done and not as
    // Failed, because the server did answer.
    m_peer.send(scriptedLdapResponse(3, SearchResultDoneOctet, scriptedLdapResult(32)));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return missing->state() == LdapSearchResults::Done; }));
    EXPECT_TRUE(missing->entries().isEmpty());
    EXPECT_EQ(missing->result().m_code, LdapResultCode(LdapResultCode::NoSuchObject));
}

TEST_F(LdapScriptedClient, PendingResultsFailWhenTheClientDoes)
{
    connectAndBind();
    // The search takes id 2 and the remove id 3, which the scripted answers below rely on.
    LdapSearchResults *search = m_client->search(scriptedSearchOptions());
    LdapOperationResult *operation = m_client->remove(QStringLiteral("uid=a,o=x"));
    ASSERT_NE(search, nullptr);
    ASSERT_NE(operation, nullptr);
    int searchChanges = 0;
    int operationChanges = 0;
    QObject::connect(search, &LdapSearchResults::stateChanged, [&] { ++searchChanges; });
    QObject::connect(operation, &LdapOperationResult::stateChanged, [&] { ++operationChanges; });

    // Unbind returns to Connected: pending operations go on waiting.
    m_client->unbind();
    // Checked without a wait: unbind has changed the state by the time it returns.
    EXPECT_EQ(m_client->state(), LdapClient::Connected);
    EXPECT_EQ(search->state(), LdapSearchResults::InProgress);

    m_peer.send(scriptedLdapResponse(2, SearchResultEntryOctet, scriptedLdapEntry("uid=a,o=x", "uid", "a")));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return search->entries().size() == 1; }));
    // A refused bind, unasked, fails both; their late answers still end them.
    m_peer.send(scriptedLdapResponse(0, BindResponseOctet, scriptedLdapResult(49)));
    ASSERT_TRUE(waitForState(LdapClient::BindFailed));
    // A search that fails keeps what it has collected, so the entry received before is still
    // there.
    EXPECT_EQ(search->state(), LdapSearchResults::Failed);
    EXPECT_EQ(operation->state(), LdapOperationResult::Failed);
    EXPECT_EQ(search->entries().size(), 1);
    // 0x6b is 0x60 + 11, the DeleteResponse, and id 3 is the remove.
    m_peer.send(scriptedLdapResponse(2, SearchResultDoneOctet, scriptedLdapResult(0))
        + scriptedLdapResponse(3, 0x6b, scriptedLdapResult(0)));
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return operation->state() == LdapOperationResult::Done; }));
    // No wait of its own is needed: the search's Done was sent first, so it was handled before the
    // operation's response.
    EXPECT_EQ(search->state(), LdapSearchResults::Done);
    // The two changes are Failed and then Done.
    EXPECT_EQ(searchChanges, 2);
    EXPECT_EQ(operationChanges, 2);
}

TEST_F(LdapScriptedClient, AConnectionLostDuringASearchFailsIt)
{
    connectAndBind();
    LdapSearchResults *search = m_client->search(scriptedSearchOptions());
    ASSERT_NE(search, nullptr);
    // One entry arrives before the connection goes, so that the test can show it outlives the
    // failure.
    m_peer.send(scriptedLdapResponse(2, SearchResultEntryOctet, scriptedLdapEntry("uid=a,o=x", "uid", "a")));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return search->entries().size() == 1; }));
    m_peer.closeConnection();
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return search->state() == LdapSearchResults::Failed; }));
    EXPECT_EQ(m_client->state(), LdapClient::Error);
    EXPECT_EQ(search->entries().size(), 1);
    // No SearchResultDone came, so there is no result to read. A caller must look at the state
    // before using the code.
    EXPECT_TRUE(search->result().m_isNull);
}

TEST_F(LdapScriptedClient, OperationResultsTakeTheResponseOfTheirId)
{
    connectAndBind();
    LdapOperationResult *modify = m_client->modify(QStringLiteral("uid=a,o=x"),
        {LdapModifyOption(LdapModifyOption::Replace, LdapAttribute(QStringLiteral("cn"), {"A"}))});
    LdapOperationResult *compare = m_client->compare(QStringLiteral("uid=a,o=x"), QStringLiteral("cn"), "A");
    ASSERT_NE(modify, nullptr);
    ASSERT_NE(compare, nullptr);
    EXPECT_TRUE(modify->result().m_isNull);
    int modifyChanges = 0;
    QObject::connect(modify, &LdapOperationResult::stateChanged, [&] { ++modifyChanges; });

    // The answers come in the reverse order of the requests, so matching by arrival would swap
    // them. The modify's answer is last, and once it is Done the compare is too.
    m_peer.send(scriptedLdapResponse(3, CompareResponseOctet, scriptedLdapResult(6))
        + scriptedLdapResponse(2, ModifyResponseOctet, scriptedLdapResult(0)));
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return modify->state() == LdapOperationResult::Done; }));
    EXPECT_EQ(modify->result().m_code, LdapResultCode(LdapResultCode::Success));
    EXPECT_EQ(compare->state(), LdapOperationResult::Done);
    // A compare ends with 6 for true, so a code other than Success is no failure here.
    EXPECT_EQ(compare->result().m_code, LdapResultCode(LdapResultCode::CompareTrue));
    EXPECT_EQ(modify->client(), m_client.get());

    // A later response with the same id replaces the result without a signal.
    m_peer.send(scriptedLdapResponse(2, ModifyResponseOctet, scriptedLdapResult(50)));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return modify->result().m_code.value() == 50; }));
    // The count is still the one change to Done; code that needs the newer result cannot rely on
    // stateChanged.
    EXPECT_EQ(modifyChanges, 1);
}

TEST_F(LdapScriptedClient, DestroyingTheClientDestroysItsResults)
{
    connectAndBind();
    // A QPointer turns null when its object is destroyed, so the checks after reset() do not touch
    // freed memory.
    const QPointer<LdapSearchResults> search = m_client->search(scriptedSearchOptions());
    const QPointer<LdapOperationResult> operation = m_client->remove(QStringLiteral("uid=a,o=x"));
    ASSERT_FALSE(search.isNull());
    ASSERT_FALSE(operation.isNull());
    m_client.reset();
    EXPECT_TRUE(search.isNull());
    EXPECT_TRUE(operation.isNull());
    // Answers that arrive now reach nothing.
    m_peer.send(scriptedLdapResponse(2, SearchResultDoneOctet, scriptedLdapResult(0)));
    // Runs the loop so that a connection still leading to a destroyed object would have its chance
    // to fire.
    settle();
}

TEST(LdapClientFactory, CreatesADisconnectedChild)
{
    // The parent deletes the client at the end of the test, so there is no delete here.
    QObject parent;
    LdapClient *client = LdapClient::create(&parent);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->parent(), &parent);
    EXPECT_EQ(client->state(), LdapClient::Disconnected);
    // The return type is the interface; the meta object shows which class create() really made.
    EXPECT_STREQ(client->metaObject()->className(), "ldap_impl::LDAPClientImpl");
}

// A peer that sends far faster than the client hands out messages: the client takes from the
// socket only what it needs, so what it holds stays near one message, and every message
// still arrives.
TEST_F(LdapScriptedClient, ReadsNoMoreThanItHandsOut)
{
    connectAndBind();
    LdapSearchResults *search = m_client->search(scriptedSearchOptions());
    ASSERT_NE(search, nullptr);
    constexpr int Entries = 24;
    // 24 values of 512 KiB make 12 MiB, far more than the client may hold at once, yet well below
    // the search's default limits, so no entry is dropped.
    const QByteArray value(512 * 1024, 'v');
    QByteArray answer;
    for (int i = 0; i < Entries; ++i) {
        answer += scriptedLdapResponse(
            2, SearchResultEntryOctet, scriptedLdapEntry(QStringLiteral("uid=%1,o=x").arg(i), "uid", value));
    }
    answer += scriptedLdapResponse(2, SearchResultDoneOctet, scriptedLdapResult(0));
    qint64 mostHeld = 0;
    // Samples the buffer at each message handed out, when octets of later messages may already
    // have been read.
    QObject::connect(m_client.get(), &ldap_impl::LDAPClientImpl::newLDAPMessage,
        [&](const ldap_impl::LDAPMessage &) { mostHeld = qMax(mostHeld, m_client->bufferedOctets()); });
    m_peer.send(answer);
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return search->state() == LdapSearchResults::Done; }, 30000));
    EXPECT_EQ(search->entries().size(), Entries);
    // The allowance is one value plus three read chunks, which leaves room for headers and for the
    // start of the next message.
    EXPECT_LE(mostHeld, value.size() + 3 * ldap_impl::LDAPClientImpl::ReadChunkSize);
}

// A password bound over plain LDAP is warned about once per process; a bind without one, or
// over TLS, is not.
TEST_F(LdapScriptedClient, APasswordInClearIsWarnedAboutOnce)
{
    // The warning is remembered for the whole process, and other tests also bind with a password
    // over plain TCP. Rearming it keeps this test independent of the order in which they run.
    ldap_impl::LDAPClientImpl::rearmPlainPasswordWarning();
    test_support::LogCapture log;
    connectPlain();
    m_client->bind(QString(), QString());
    ASSERT_TRUE(m_peer.waitForRequests(1));
    // The anonymous bind carries no password, so it must neither warn nor use up the one warning.
    EXPECT_TRUE(log.linesContaining(QStringLiteral("sent in clear")).isEmpty());
    // Two separate clients bind with a password; a memory kept per client would give two warnings.
    for (int i = 0; i < 2; ++i) {
        ldap_impl::LDAPClientImpl other(nullptr);
        other.connect(QStringLiteral("127.0.0.1"), m_peer.port(), false);
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return other.state() == LdapClient::Connected; }));
        other.bind(QStringLiteral("cn=admin,o=x"), QStringLiteral("secret"));
    }
    const auto warnings = log.linesContaining(QStringLiteral("sent in clear"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.first().type, QtWarningMsg);
    // The warning has to name the connection it is about, and the check after this one makes sure
    // that it does not repeat the password.
    EXPECT_TRUE(warnings.first().text.contains(QStringLiteral("127.0.0.1:%1").arg(m_peer.port())))
        << warnings.first().text.toStdString();
    EXPECT_FALSE(warnings.first().text.contains(QStringLiteral("secret")));
}

// The answer passes the bound on entries: the search ends as SizeLimitExceeded with the
// entries up to the bound, the server is asked to abandon it, and what it still sends is
// dropped.
TEST_F(LdapScriptedClient, ASearchPastItsBoundIsAbandoned)
{
    connectAndBind();
    // A search copies its limits when it is created, so they must be set before search(). Here
    // they are 2 entries and 1 MiB, and the small entries below reach the first alone.
    m_client->setSearchLimits({2, 1024 * 1024});
    test_support::LogCapture log;
    LdapSearchResults *search = m_client->search(scriptedSearchOptions());
    ASSERT_NE(search, nullptr);
    // Bind and search are the first two requests, so the wait for a third one below can only be
    // met by the abandon.
    ASSERT_TRUE(m_peer.waitForRequests(2));
    m_messageIds.clear();
    int changes = 0;
    QObject::connect(search, &LdapSearchResults::stateChanged, [&] { ++changes; });
    QByteArray answer;
    // a and b are kept, c passes the limit and sets off the abandon, and d and the Done come too
    // late and are dropped.
    for (const char *uid : {"a", "b", "c", "d"})
        answer += scriptedLdapResponse(
            2, SearchResultEntryOctet, scriptedLdapEntry(QStringLiteral("uid=%1,o=x").arg(uid), "uid", uid));
    answer += scriptedLdapResponse(2, SearchResultDoneOctet, scriptedLdapResult(0));
    m_peer.send(answer);
    ASSERT_TRUE(m_peer.waitForRequests(3));
    // messageID 3, then [APPLICATION 16] with the search's id 2.
    EXPECT_EQ(m_peer.requests().at(2), QByteArray::fromHex("020103500102"));
    // Waits until all five messages, four entries and the Done, were handed out. The checks below
    // thus show that the search ignored the late ones, not that they had yet to arrive.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_messageIds.size() == 5; }));
    settle();
    EXPECT_EQ(search->state(), LdapSearchResults::Done);
    EXPECT_EQ(changes, 1);
    // The server reported success, but its Done came after the limit was passed and must not hide
    // that the list is cut short.
    EXPECT_EQ(search->result().m_code, LdapResultCode(LdapResultCode::SizeLimitExceeded));
    ASSERT_EQ(search->entries().size(), 2);
    EXPECT_EQ(search->entries().at(1).m_dn, QStringLiteral("uid=b,o=x"));
    const auto warnings = log.linesContaining(QStringLiteral("passes the client's limit"));
    // One warning shows that d did not run into the limit a second time.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.first().type, QtWarningMsg);
}
