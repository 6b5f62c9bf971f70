#pragma once

#include "TcpOutgoingMessage.h"
#include "text_message/sync/TextMessagesResponse.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>

class SorbelServer;
class TcpAnswerBuild;
class TcpConnection;
class UserSession;

namespace network_message_processor_impl {
class PageBuildSlot;
enum class PageReadProgress;
enum class PageSize;
enum class PageSlice;
} // namespace network_message_processor_impl

namespace client_server_protocol {
class NetworkMessage;
class Response;
} // namespace client_server_protocol

// The base of every handler that answers one client-protocol request, whether it came over a
// frame connection or was built by the HTTP side. A handler is made for one request (a
// factory allocates it with its own copy of the request and calls init), answers it once with
// one response through responseCreated and then deletes itself.
//
// A handler never keeps pointers to its connection or session across event-loop turns: it
// looks them up by id whenever it needs them (connection, userSession), so a client that has
// gone simply yields null.
//
// Created without a parent; between startAndDeleteLater and finalize it owns itself. Main
// thread only.
class RequestHandler : public QObject
{
    Q_OBJECT

public:
    // The budget, in bytes, of the parts of an answer that grow with what the client asked
    // for (lists of messages, entities, ids): that of the text-messages response, 0.9 of the
    // frame payload limit, so that every answer fits one frame. All handlers share it.
    static constexpr int ResponseSizeBudget
        = client_server_protocol::TextMessagesResponse::MaxTextMessagesSize;

    RequestHandler();
    ~RequestHandler() override;

    // Stores the base fields: user id -1 and an empty session id for handlers that work
    // before login, an empty connection id for handlers of the HTTP side.
    void init(
        qint64 userId, SorbelServer *server, const QString &connectionId, const QByteArray &userSessionId);

    // The one entry after construction; the creator connects responseCreated first. The
    // base runs handle and passes its result to finalize. An asynchronous handler overrides
    // it: it starts its work and returns; when the work ends (on every path, failures
    // included) it calls finalize itself on the main thread.
    virtual void startAndDeleteLater();

    qint64 userId() const { return m_userId; }
    SorbelServer *server() const { return m_server; }
    const QString &connectionId() const { return m_connectionId; }
    const QByteArray &userSessionId() const { return m_userSessionId; }

    // A synchronous handler's answer: a new response the caller takes over. The base logs
    // "Not implemented" and returns null.
    virtual client_server_protocol::Response *handle();

    // Null for a handler of the HTTP side and once the connection has closed.
    TcpConnection *connection() const;
    // Null before login and once the session has ended.
    UserSession *userSession() const;
    // A copy of the message to the handler's own connection, when it still has one; nothing
    // otherwise. For extra events besides the one response.
    void sendToClient(const client_server_protocol::NetworkMessage &message) const;

    // Whether the creator takes the answer encoded (encodedResponseCreated): a frame
    // connection does, so a handler may build and encode a large answer away from the main
    // thread; the HTTP side takes the response object.
    bool takesEncodedResponse() const;

public slots:
    // Emits the response (which passes to the receiver) or logs a null one, then schedules
    // the handler's deletion. A response that no receiver is left to take (its connection
    // or HTTP routine is gone) is deleted here.
    void finalize(client_server_protocol::Response *response);
    // The same for an answer encoded already (dropped when nobody takes it any more).
    void finalizeEncoded(const TcpOutgoingMessagePointer &response);

signals:
    // The answer, with its ownership, for the receiver connected by the creator.
    void responseCreated(client_server_protocol::Response *response);
    // The answer encoded, for a receiver that takes it so.
    void encodedResponseCreated(const TcpOutgoingMessagePointer &response);

protected:
    // Builds and encodes the answer on the thread pool.
    using EncodedAnswerBuild = std::function<TcpOutgoingMessagePointer()>;

    // For a creator that takes the answer encoded: the answer counts as a reserved page in its
    // connection's output ledger from now until it has been sent. The answer is read on the main
    // thread by readSlice, one slice per turn in turn with the other pages being read
    // (PageBuildSlots::readInSlices): first one slice without a build slot
    // (PageSlice::BeforeASlot); when that slice holds the whole answer (readSlice says
    // PageReadProgress::Done), finishRead gives its build, which makes the answer on the small
    // pages' own pool (PageBuildSlots::smallPagePool), never behind the large pages' builds that
    // may hold every thread of the global pool. Otherwise, once one of the process's build slots
    // (PageBuildSlots) is free, readSlice reads on from where it stopped (PageSlice::WithASlot)
    // until it says PageReadProgress::Done, and the build then makes the answer on the global
    // pool. The answer then goes to finalizeEncoded. A connection that has gone between slices
    // or by its turn stops the read there, and the answer is dropped.
    void buildEncodedAnswerOnPool(std::function<network_message_processor_impl::PageReadProgress(
                                      network_message_processor_impl::PageSlice)>
                                      readSlice,
        std::function<EncodedAnswerBuild()> finishRead);

    // For a creator that takes the answer encoded, with every part of it read already: build
    // makes and encodes it on a thread of the global pool (what it captured goes there with it)
    // and the answer then goes to finalizeEncoded, so that no main-thread turn walks an answer
    // that may list the whole organisation.
    void encodeAnswerOnPool(EncodedAnswerBuild build);

    // Answers with Response(requestId, payload), a payload that may cover the whole
    // organisation: a creator that takes the answer encoded gets it made and encoded on the pool
    // (encodeAnswerOnPool), which lets go of the payload there; in the response's place once it
    // is encoded, its type and request id with an empty payload.
    template<class Response, class RequestId, class Payload>
    void finalizeOnPool(RequestId requestId, Payload payload)
    {
        if (!takesEncodedResponse()) {
            finalize(new Response(requestId, std::move(payload)));
            return;
        }
        encodeAnswerOnPool([requestId, payload = std::move(payload)] {
            const Response response(requestId, payload);
            return TcpOutgoingMessage::encode(response,
                QSharedPointer<const client_server_protocol::NetworkMessage>(
                    new Response(requestId, Payload())));
        });
    }

private:
    // Lets go of what the answer holds and of the handler, when nobody is left to take it.
    bool abandonsAnswerNobodyTakes();
    void startEncodeTask(EncodedAnswerBuild build, network_message_processor_impl::PageSize size);
    // Reads the rest of a page once a build slot of the handler's account (or, before login,
    // its peer) is free.
    void readWithBuildSlot(std::function<network_message_processor_impl::PageReadProgress(
                               network_message_processor_impl::PageSlice)>
                               readSlice,
        std::function<EncodedAnswerBuild()> finishRead);
    QString buildSlotHolderKey() const;

    // While an answer is read and built for buildEncodedAnswerOnPool.
    std::unique_ptr<TcpAnswerBuild> m_answerBuild;
    std::unique_ptr<network_message_processor_impl::PageBuildSlot> m_buildSlot;
    QString m_connectionId;
    QByteArray m_userSessionId;
    qint64 m_userId = -1;
    // Null once the server is gone: work a handler queued to a later turn then ends there.
    QPointer<SorbelServer> m_server;
};
