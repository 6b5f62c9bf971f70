/*
 * Measures how fast the LDAP client takes in a large search answer. A scripted peer on loopback,
 * run by the same thread and event loop as the client, never parses a request: it writes prepared
 * replies whose message ids must match the ones the client assigns. The client connects and binds
 * once; then each iteration starts a search, writes a whole answer and runs the loop until the
 * search changes state. Helper functions build the answers from the inside out, from attributes to
 * entries to complete messages.
 */
#include <benchmark/benchmark.h>

#include "Asn1ArgList.h"
#include "Asn1Length.h"
#include "BenchmarkSupport.h"
#include "DroppedLogLines.h"
#include "LdapSearchPresentFilter.h"
#include "LdapSearchResults.h"
#include "impl/LDAPClientImpl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int LdapBenchmarkEntries = 10000;

// Wraps an operation in the message envelope. The inner part is finished first, because each
// length precedes its content and can be written only when that content's size is known.
QByteArray ldapBenchmarkMessage(qint32 messageId, quint8 operation, const QByteArray &components)
{
    Asn1ArgList id;
    id.appendInteger(messageId);
    QByteArray content = id.toByteArray();
    content.append(char(operation));
    content.append(Asn1Length(quint32(components.size())).toByteArray());
    content.append(components);
    QByteArray bytes(1, char(0x30));
    bytes.append(Asn1Length(quint32(content.size())).toByteArray());
    bytes.append(content);
    return bytes;
}

// The body shared by the bind reply and the end of a search: a result code, where 0 means success,
// and two strings left empty.
QByteArray ldapBenchmarkResult(qint32 code)
{
    Asn1ArgList result;
    result.appendEnumerated(code);
    result.appendOctetString(QByteArray());
    result.appendOctetString(QByteArray());
    return result.toByteArray();
}

// Gives the name followed by the set of values, without an outer wrapper; the caller adds that
// with appendSequence.
Asn1ArgList ldapBenchmarkAttribute(const char *name, const QList<QByteArray> &values)
{
    Asn1ArgList set;
    for (const QByteArray &value : values)
        set.appendOctetString(value);
    Asn1ArgList attribute;
    attribute.appendOctetString(QString::fromLatin1(name));
    attribute.appendSet(set);
    return attribute;
}

// A whole search answer: the entries, then the SearchResultDone.
QByteArray ldapBenchmarkAnswer(qint32 messageId)
{
    QByteArray answer;
    for (int i = 0; i < LdapBenchmarkEntries; ++i) {
        const QByteArray uid = "user" + QByteArray::number(i);
        Asn1ArgList attributes;
        attributes.appendSequence(ldapBenchmarkAttribute("objectClass", {"top", "person", "inetOrgPerson"}));
        attributes.appendSequence(ldapBenchmarkAttribute("uid", {uid}));
        attributes.appendSequence(ldapBenchmarkAttribute("cn", {"User Number " + QByteArray::number(i)}));
        attributes.appendSequence(ldapBenchmarkAttribute("mail", {uid + "@example.org"}));
        Asn1ArgList entry;
        entry.appendOctetString(QStringLiteral("uid=") + QString::fromLatin1(uid)
            + QStringLiteral(",ou=people,dc=example,dc=org"));
        entry.appendSequence(attributes);
        answer.append(ldapBenchmarkMessage(messageId, 0x64, entry.toByteArray()));
    }
    // Carries the same id as the entries, since LDAP ties a reply to its request by message id.
    answer.append(ldapBenchmarkMessage(messageId, 0x65, ldapBenchmarkResult(0)));
    return answer;
}

// Runs a nested event loop and tests the condition every millisecond, for at most 60 seconds. The
// final test tells success from a timeout.
bool ldapBenchmarkWait(const std::function<bool()> &condition)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(1);
    // With the loop as its context object, the timer cannot fire into a loop that is already gone
    // when the wait ends early.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

// One search answered by a peer on loopback that writes the whole answer at once. With a
// read size, the client's socket takes at most that many octets per read.
void LdapClientSearchAnswer(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    const benchmark_support::DroppedLogLines droppedLogLines;
    const qint64 readSize = state.range(0);

    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QPointer<QTcpSocket> peer;
    // The peer is accepted through the event loop, so the pointer stays null for a while; the wait
    // below therefore tests it along with the client's state.
    QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });
    ldap_impl::LDAPClientImpl client(nullptr);
    client.connect(QStringLiteral("127.0.0.1"), server.serverPort(), false);
    if (!ldapBenchmarkWait([&] { return client.state() == LdapClient::Connected && peer != nullptr; })) {
        state.SkipWithError("no connection");
        return;
    }
    // Zero leaves the socket's buffer unlimited. With a limit, messages are cut wherever a read
    // happens to end, so the client has to go on from partial ones.
    if (readSize > 0) {
        for (QSslSocket *socket : client.findChildren<QSslSocket *>())
            socket->setReadBufferSize(readSize);
    }
    client.bind(QStringLiteral("cn=admin"), QStringLiteral("secret"));
    // Written without waiting for the request to arrive. The client can read it only when the
    // event loop runs, and by then bind has been called.
    peer->write(ldapBenchmarkMessage(1, 0x61, ldapBenchmarkResult(0)));
    ldapBenchmarkWait([&] { return client.state() == LdapClient::Bound; });

    // Follows the client's own numbering: 1 was the bind, the first search is 2, the next 3. It
    // must advance exactly once per search.
    qint32 messageId = 2;
    qint64 bytes = 0;
    const LdapSearchOptions options(QStringLiteral("ou=people,dc=example,dc=org"),
        LdapSearchOptions::WholeSubtree, LdapSearchOptions::NeverDerefAliases, 0, 0, false,
        QSharedPointer<LdapSearchPresentFilter>::create(QStringLiteral("uid")), {});
    for (auto _ : state) {
        // Building the 10000 entries is kept out of the measured time.
        state.PauseTiming();
        const QByteArray answer = ldapBenchmarkAnswer(messageId++);
        bytes += answer.size();
        state.ResumeTiming();
        // Comes before the write, so the search is known to the client when its answer is read.
        LdapSearchResults *search = client.search(options);
        peer->write(answer);
        QEventLoop loop;
        // Connected before the loop runs, so a change of state brought by the answer is not
        // missed.
        QObject::connect(search, &LdapSearchResults::stateChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        // Still in progress here means the 60 seconds ran out. The entry count also catches a
        // search that ended early.
        const bool done = search->state() != LdapSearchResults::InProgress;
        if (!done || search->entries().size() != LdapBenchmarkEntries)
            state.SkipWithError("entries lost");
        // Frees the 10000 entries before the next round, within the measured time.
        delete search;
    }
    state.SetItemsProcessed(state.iterations() * LdapBenchmarkEntries);
    state.SetBytesProcessed(bytes);
}
// Runs twice, with unlimited reads and with at most 1460 octets per read, so the two results show
// what small reads cost.
BENCHMARK(LdapClientSearchAnswer)->Arg(0)->Arg(1460)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
