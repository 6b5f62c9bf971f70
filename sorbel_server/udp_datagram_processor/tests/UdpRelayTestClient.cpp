/*
 * A test-side client of the relay that seals messages as a client session would, sends them over a
 * localhost UDP socket and gathers the replies. Sending goes from a message to its bytes, through
 * sealedDatagram, to sendRaw. Replies arrive through readyRead in collect, which opens them under
 * the current key and appends them to m_received. That happens only while an event loop runs, so
 * ping and waitForReceived spin one. ping and collect also share m_repeatedPingAnswersToDrop,
 * which keeps late answers to repeated pings out of the list.
 */
#include "UdpRelayTestClient.h"

#include "crypt/AesCrypt.h"
#include "diagnostics/UdpPingRequest.h"
#include "prime/RandomUtil.h"
#include "serialization/ArgList.h"
#include "test_support/EventLoopWaiter.h"

#include <QCryptographicHash>
#include <QNetworkDatagram>
#include <QNetworkProxy>

namespace udp_relay_test {

UdpRelayTestClient::UdpRelayTestClient(qint64 userId)
    : UdpRelayTestClient(userId, RandomUtil::randomBytes(32), AesCrypt::generateCryptKey())
{ }

UdpRelayTestClient::UdpRelayTestClient(
    qint64 userId, const QByteArray &userSessionId, const QByteArray &udpCryptKey)
    : m_userId(userId)
    , m_userSessionId(userSessionId)
    , m_userSessionIdHash(hashOf(userSessionId))
    , m_udpCryptKey(udpCryptKey)
    , m_socket(std::make_unique<QUdpSocket>())
{
    // An application-wide proxy would otherwise apply to this socket too, and the loopback traffic
    // has to go direct.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // Port 0 lets the system pick a free port, so several clients can run side by side;
    // localPort() reports the choice.
    m_socket->bind(QHostAddress::LocalHost, 0);
    // The lambda holds this, so the client must stay at its address while the socket lives. With
    // the socket as context, the connection ends together with it.
    QObject::connect(m_socket.get(), &QUdpSocket::readyRead, m_socket.get(), [this] { collect(); });
}

QByteArray UdpRelayTestClient::hashOf(const QByteArray &userSessionId)
{
    // SHA-1 gives 20 bytes, of which the first 16 are kept.
    return QCryptographicHash::hash(userSessionId, QCryptographicHash::Sha1).left(16);
}

QByteArray UdpRelayTestClient::sealedDatagram(
    const QByteArray &messageBytes, const QByteArray &key, const QByteArray &innerSessionId) const
{
    ArgList inner;
    inner.appendByteArray(innerSessionId);
    inner.appendByteArray(messageBytes);
    AesCrypt cipher;
    ArgList outer;
    // The outer hash is the client's own, whatever key and inner session id the caller passes, so
    // the outer and inner parts can be made to disagree.
    outer.appendByteArray(m_userSessionIdHash);
    outer.appendByteArray(cipher.encrypt(inner.toByteArray(), key));
    return outer.toByteArray();
}

void UdpRelayTestClient::sendMessageBytes(quint16 relayPort, const QByteArray &messageBytes)
{
    sendRaw(relayPort, sealedDatagram(messageBytes, m_udpCryptKey, m_userSessionId));
}

void UdpRelayTestClient::sendMessage(quint16 relayPort, const client_server_protocol::NetworkMessage &message)
{
    sendMessageBytes(relayPort, message.toByteArray(false));
}

void UdpRelayTestClient::sendRaw(quint16 relayPort, const QByteArray &datagram)
{
    m_socket->writeDatagram(datagram, QHostAddress::LocalHost, relayPort);
}

bool UdpRelayTestClient::ping(quint16 relayPort, qint32 requestId)
{
    // Only datagrams from this index on can answer, so an older answer with the same request id
    // does not count.
    const qsizetype before = m_received.size();
    const auto answered = [&] {
        for (qsizetype i = before; i < m_received.size(); ++i) {
            if (isPingAnswer(m_received.at(i), requestId))
                return true;
        }
        return false;
    };
    // Sent again while unanswered: the relay may not have bound its socket yet, or a busy
    // machine is slow to answer. The answers to the repeats that come after the first are not
    // kept, so that they are not taken for answers to what the test sends next.
    m_repeatedPingAnswersToDrop.remove(requestId);
    // 150 attempts of 200 ms each make up the 30 seconds.
    for (int attempt = 0; attempt < 150; ++attempt) {
        sendMessage(relayPort, client_server_protocol::UdpPingRequest(requestId));
        if (test_support::runEventLoopUntil(answered, 200)) {
            // One answer is kept, the first; the repeats' answers that came with it go.
            qsizetype answers = 0;
            // The index stays put after a removal, because the next element has moved into that
            // place.
            for (qsizetype i = before; i < m_received.size();) {
                if (isPingAnswer(m_received.at(i), requestId) && ++answers > 1)
                    m_received.removeAt(i);
                else
                    ++i;
            }
            // attempt + 1 pings went out. If the third try (attempt 2) is answered and one answer
            // is in, two more may come and collect drops them.
            if (attempt + 1 > answers)
                m_repeatedPingAnswersToDrop.insert(requestId, int(attempt + 1 - answers));
            return true;
        }
    }
    return false;
}

bool UdpRelayTestClient::isPingAnswer(const ReceivedDatagram &datagram, qint32 requestId)
{
    // The type check has to precede the cast; a datagram that did not open has a null message.
    return datagram.message
        && datagram.message->type() == client_server_protocol::NetworkMessageType::UdpPingResponse
        && static_cast<const client_server_protocol::UdpPingResponse &>(*datagram.message).requestId()
        == requestId;
}

bool UdpRelayTestClient::waitForReceived(int count, int timeoutMs)
{
    // The count covers what is already in the list since the last clearReceived, not just new
    // arrivals.
    return test_support::runEventLoopUntil([&] { return m_received.size() >= count; }, timeoutMs);
}

QList<QSharedPointer<client_server_protocol::NetworkMessage>> UdpRelayTestClient::messagesOf(
    client_server_protocol::NetworkMessageType type) const
{
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> result;
    for (const ReceivedDatagram &datagram : m_received) {
        if (datagram.message && datagram.message->type() == type)
            result.append(datagram.message);
    }
    return result;
}

void UdpRelayTestClient::collect()
{
    // One readyRead may stand for several datagrams, so the queue is emptied here.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        ReceivedDatagram received;
        received.senderAddress = datagram.senderAddress();
        received.senderPort = quint16(datagram.senderPort());
        AesCrypt cipher;
        ArgList inner;
        // If a step fails, message stays null but the datagram is still appended, so tests can see
        // that something arrived.
        if (ArgList::fromByteArray(cipher.decrypt(datagram.data(), m_udpCryptKey), &inner)
            && inner.getByteArray(0, &received.userSessionId)
            && inner.getByteArray(1, &received.messageBytes))
            received.message.reset(
                client_server_protocol::NetworkMessage::createFromByteArray(received.messageBytes));
        if (received.message
            && received.message->type() == client_server_protocol::NetworkMessageType::UdpPingResponse) {
            const qint32 requestId
                = static_cast<const client_server_protocol::UdpPingResponse &>(*received.message).requestId();
            const auto repeated = m_repeatedPingAnswersToDrop.find(requestId);
            if (repeated != m_repeatedPingAnswersToDrop.end()) {
                // The entry goes at zero, so a later ping answer with this id is kept again.
                if (--repeated.value() == 0)
                    m_repeatedPingAnswersToDrop.erase(repeated);
                continue;
            }
        }
        m_received.append(received);
    }
}

} // namespace udp_relay_test
