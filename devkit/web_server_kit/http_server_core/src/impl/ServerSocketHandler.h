#pragma once

#include "HttpServerLimits.h"
#include "PeerOutputHolding.h"
#include "PeerOutputWaiter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>

class HttpRequest;
class HttpRequestContext;
class HttpServer;
class PeerOutputLedger;
class QTcpSocket;

namespace http_server_core_impl {

class HttpRequestStreamReader;
class HttpServerBudget;
class HttpResponseStreamWriter;

// Runs one connection: reads requests, vets each head, answers "Expect", dispatches each
// complete request once the answers before it are made and the unsent answers allow it,
// writes the responses strictly in request order, and closes the
// connection after a response that does not keep it alive, after a refusal, or when the
// peer is too slow (head, body, idle keep-alive, or a response it does not read).
// What it holds of answers counts in the server's output ledger; while its peer, its
// account or the server holds too much it waits there and is woken when room comes.
class ServerSocketHandler : public QObject, public PeerOutputWaiter
{
    Q_OBJECT

public:
    // The most that an answer may take its peer, its account or the server beyond their
    // bounds: a larger answer waits until they have handed over no more than their bounds.
    static constexpr qint64 MaxAnswerBeyondBounds = 262144;

    // Takes the socket as a child.
    ServerSocketHandler(HttpServer *server, QTcpSocket *socket, const HttpServerLimits &limits,
        const std::shared_ptr<HttpServerBudget> &budget = nullptr,
        const std::shared_ptr<PeerOutputLedger> &outputLedger = nullptr);
    ~ServerSocketHandler() override;

    bool mayGoOn() const override;
    void wakeUp() override;

signals:
    void httpRequest(HttpRequestContext *context);

private slots:
    void onTcpSocketDisconnected();
    void onHttpRequestStreamReaderHttpRequestHeadReady(HttpRequest *request);
    void onHttpRequestStreamReaderHttpRequestReady(HttpRequest *request);
    void onHttpRequestRequestBodyReadyRead();
    void onHttpResponseStreamWriterFinished(bool keepAliveConnection);
    void onHttpRequestContextResponseReady();
    void onHttpRequestStreamReaderError();
    void onHttpResponseStreamWriterError();
    void updateReadTimer(bool bytesArrived);
    void onReadTimeout();
    void onWriteTimeout();

private:
    // One request of the connection, from its head to its response.
    struct PendingResponse
    {
        QPointer<HttpRequestContext> context;
        // Complete enough to go to the application, and gone to it.
        bool isDispatchable = false;
        bool isDispatched = false;
        bool isResponseReady = false;
        bool isContinueWanted = false;
        bool isContinueSent = false;
        bool closesConnection = false;
    };

    PendingResponse *pendingFor(const HttpRequest *request);
    // Hands the waiting requests to the application in order, as far as the answers the
    // connection, its peer and the server hold allow.
    void dispatchWaiting();
    // Whether the requests before the next have their answers made: one request at a time
    // goes to the application.
    bool isNextInTurn(std::deque<PendingResponse>::const_iterator next) const;
    // Whether there is room for the next request's answer now; beyondBounds tells whether it
    // goes on the peer's and the account's allowance.
    bool mayDispatch(std::deque<PendingResponse>::const_iterator next, bool *beyondBounds) const;
    // What is counted for an answer while it is being made.
    qint64 answerReservation(const PendingResponse &pending) const;
    // Answers reserved for: requests gone to the application and not answered yet.
    qint64 reservedAnswerBytes() const;
    bool hasRequestInFlight() const;
    // Answers with the context's response as it stands, then closes the connection.
    void refuse(PendingResponse *pending, int statusCode);
    void pump();
    // Pauses reading while too many requests wait for their answers, or while the answers
    // that the peer has not taken yet hold too many bytes, on this connection, or, when it
    // holds some, on all connections of its peer or of the server.
    void updatePause();
    // Tells the ledger what the connection holds: unsent answers and reservations.
    void reportHeld();
    // Queues the connection in the ledger while it waits for room, or takes it out.
    void updateWaiterRegistration();
    qint64 unsentAnswerBytes() const;
    // Ready answers not handed to the writer yet.
    qint64 waitingAnswerBytes() const;
    // Whether the peer, the account and the server hold no more than their bounds.
    bool hasSharedRoom(const QString &account) const;
    // Whether they would hold no more than their bounds with this many bytes more.
    bool fitsSharedBounds(qint64 bytes, const QString &account) const;
    // Whether the ready answer at the front may be handed to the writer now.
    bool mayStartAnswer(const PendingResponse &front) const;
    void closeConnection();
    // Closes after a refusal once the peer has stopped sending, so that the answer is not
    // lost to a reset while the peer still uploads what nobody reads.
    void lingerAndClose();
    void abortConnection();
    // A line about the peer's behaviour, within the peer's share of the log.
    void logAboutPeer(QtMsgType type, const QString &line) const;
    // Starts the read timer for the body being read: its idle time, or sooner, the moment
    // its average rate would fall below the minimum.
    void startBodyTimer();

    QPointer<HttpServer> m_server;
    QPointer<QTcpSocket> m_socket;
    HttpServerLimits m_limits;
    HttpRequestStreamReader *m_reader;
    HttpResponseStreamWriter *m_writer;
    std::deque<PendingResponse> m_pending;
    QTimer m_readTimer;
    QTimer m_writeTimer;
    QTimer m_lingerTimer;
    QElapsedTimer m_lingerClock;
    enum class ReadTimerKind { None, Head, Body, BudgetWait, Idle } m_readTimerKind = ReadTimerKind::None;
    quint64 m_timedRequestNumber = 0;
    // When the body being read began, and the reader's byte count at that moment.
    QElapsedTimer m_bodyClock;
    qint64 m_bodyStartBytes = 0;
    bool m_isClosing = false;
    bool m_isDisconnected = false;
    bool m_isWritingRefusal = false;
    bool m_isLingering = false;
    bool m_isDispatching = false;
    // What this connection holds of the server's output; set while the ready answer at the
    // front waits for room.
    PeerOutputHolding m_output;
    bool m_isAnswerWaiting = false;
    // Reading paused by what the peer, the account or the server holds.
    bool m_isSharedPause = false;
    // The next request is complete and waits for room, or for the next turn.
    bool m_isDispatchWaiting = false;
};

} // namespace http_server_core_impl
