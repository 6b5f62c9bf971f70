#include "RequestHandler.h"

#include "SorbelServer.h"
#include "TcpAnswerBuild.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "concurrency/ThreadPriority.h"
#include "core/Response.h"
#include "peers/PeerKey.h"
#include "session/UserSessionPool.h"
#include "tasks/EncodeAnswerTask.h"
#include "tasks/PageBuildSlots.h"

#include <QDebug>
#include <QMetaMethod>
#include <QThreadPool>

RequestHandler::RequestHandler() = default;

RequestHandler::~RequestHandler() = default;

void RequestHandler::init(
    qint64 userId, SorbelServer *server, const QString &connectionId, const QByteArray &userSessionId)
{
    m_userId = userId;
    m_server = server;
    m_connectionId = connectionId;
    m_userSessionId = userSessionId;
}

void RequestHandler::startAndDeleteLater()
{
    finalize(handle());
}

client_server_protocol::Response *RequestHandler::handle()
{
    qCritical() << "Not implemented";
    return nullptr;
}

void RequestHandler::finalize(client_server_protocol::Response *response)
{
    if (response == nullptr) {
        qCritical() << "response == nullptr";
    } else if (isSignalConnected(QMetaMethod::fromSignal(&RequestHandler::responseCreated))) {
        emit responseCreated(response);
    } else {
        // The receiver went away (a closed connection disconnects itself on destruction):
        // nobody would take the response over.
        delete response;
    }
    deleteLater();
}

bool RequestHandler::takesEncodedResponse() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&RequestHandler::encodedResponseCreated));
}

void RequestHandler::finalizeEncoded(const TcpOutgoingMessagePointer &response)
{
    if (response == nullptr) {
        qCritical() << "response == nullptr";
    } else if (takesEncodedResponse()) {
        emit encodedResponseCreated(response);
    }
    deleteLater();
}

void RequestHandler::buildEncodedAnswerOnPool(
    std::function<network_message_processor_impl::PageReadProgress(network_message_processor_impl::PageSlice)>
        readSlice,
    std::function<EncodedAnswerBuild()> finishRead)
{
    using network_message_processor_impl::PageBuildSlots;
    using network_message_processor_impl::PageReadProgress;
    using network_message_processor_impl::PageSize;
    using network_message_processor_impl::PageSlice;
    if (TcpConnection *tcpConnection = connection()) {
        m_answerBuild = tcpConnection->startAnswerBuild();
    }
    // Every page is first read one bounded slice without a slot, in a turn of its own; only one
    // that this slice does not hold whole waits for a slot to read the rest.
    PageBuildSlots::instance()->readInSlices(this, buildSlotHolderKey(),
        [this, readSlice = std::move(readSlice), finishRead = std::move(finishRead)]() mutable {
            if (abandonsAnswerNobodyTakes()) {
                return PageReadProgress::Done;
            }
            if (readSlice(PageSlice::BeforeASlot) == PageReadProgress::Done) {
                startEncodeTask(finishRead(), PageSize::Small);
            } else {
                readWithBuildSlot(std::move(readSlice), std::move(finishRead));
            }
            return PageReadProgress::Done;
        });
}

void RequestHandler::readWithBuildSlot(
    std::function<network_message_processor_impl::PageReadProgress(network_message_processor_impl::PageSlice)>
        readSlice,
    std::function<EncodedAnswerBuild()> finishRead)
{
    using network_message_processor_impl::PageBuildSlot;
    using network_message_processor_impl::PageBuildSlots;
    using network_message_processor_impl::PageReadProgress;
    using network_message_processor_impl::PageSlice;
    PageBuildSlots::instance()->acquire(this, buildSlotHolderKey(),
        [this, readSlice = std::move(readSlice), finishRead = std::move(finishRead)](
            std::unique_ptr<PageBuildSlot> slot) {
            if (abandonsAnswerNobodyTakes()) {
                return;
            }
            m_buildSlot = std::move(slot);
            PageBuildSlots::instance()->readInSlices(
                this, buildSlotHolderKey(), [this, readSlice, finishRead] {
                    if (abandonsAnswerNobodyTakes()) {
                        return PageReadProgress::Done;
                    }
                    if (readSlice(PageSlice::WithASlot) == PageReadProgress::MoreToRead) {
                        return PageReadProgress::MoreToRead;
                    }
                    startEncodeTask(finishRead(), network_message_processor_impl::PageSize::Large);
                    return PageReadProgress::Done;
                });
        });
}

QString RequestHandler::buildSlotHolderKey() const
{
    using network_message_processor_impl::PageBuildSlots;
    if (m_userId >= 0) {
        return PageBuildSlots::holderKeyOfAccount(m_userId);
    }
    const TcpConnection *tcpConnection = connection();
    return tcpConnection == nullptr ? QString()
                                    : PageBuildSlots::holderKeyOfPeer(PeerKey(tcpConnection->peerAddress()));
}

bool RequestHandler::abandonsAnswerNobodyTakes()
{
    if (takesEncodedResponse()) {
        return false;
    }
    // Nobody is left to take the answer (a closed connection lets go of the handler's signals):
    // nothing more is read for it, and its slot goes to the next.
    m_answerBuild.reset();
    m_buildSlot.reset();
    deleteLater();
    return true;
}

void RequestHandler::startEncodeTask(EncodedAnswerBuild build, network_message_processor_impl::PageSize size)
{
    using network_message_processor_impl::PageBuildSlots;
    auto *task = new network_message_processor_impl::EncodeAnswerTask(std::move(build));
    // Emitted on a pool thread: queued to this handler's (the main) thread. The answer is sent
    // before the build's reservation ends, so that one of them always counts.
    connect(task, &network_message_processor_impl::EncodeAnswerTask::done, this,
        [this](const TcpOutgoingMessagePointer &answer) {
            finalizeEncoded(answer);
            m_answerBuild.reset();
            m_buildSlot.reset();
        });
    // The large pages being built may hold every thread of the global pool (four slots, and as
    // many threads as the process has cores): a small page is built beside them.
    PageBuildSlots::instance()->startBuild(task, size);
}

void RequestHandler::encodeAnswerOnPool(EncodedAnswerBuild build)
{
    auto *task = new network_message_processor_impl::EncodeAnswerTask(std::move(build));
    // Emitted on a pool thread: queued to this handler's (the main) thread.
    connect(task, &network_message_processor_impl::EncodeAnswerTask::done, this,
        &RequestHandler::finalizeEncoded);
    ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
}

TcpConnection *RequestHandler::connection() const
{
    if (m_connectionId.isEmpty() || m_server == nullptr || m_server->tcpConnectionPool() == nullptr)
        return nullptr;
    return m_server->tcpConnectionPool()->connectionByConnectionId(m_connectionId);
}

UserSession *RequestHandler::userSession() const
{
    if (m_userSessionId.isEmpty() || m_server == nullptr || m_server->userSessionPool() == nullptr)
        return nullptr;
    return m_server->userSessionPool()->userSessionByUserSessionId(m_userSessionId);
}

void RequestHandler::sendToClient(const client_server_protocol::NetworkMessage &message) const
{
    TcpConnection *tcpConnection = connection();
    if (tcpConnection != nullptr)
        tcpConnection->sendToClient(message);
}
