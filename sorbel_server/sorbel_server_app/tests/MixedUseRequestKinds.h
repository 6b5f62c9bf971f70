#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>
#include <random>

namespace mixed_use {

// What the clients of a run did, for its last line.
struct MixedUseTally
{
    qint64 frameRequests = 0;
    qint64 compressedFrames = 0;
    qint64 framesAtTheBound = 0;
    qint64 answersWaitedFor = 0;
    qint64 pausedReads = 0;
    qint64 resets = 0;
    qint64 restAnswers = 0;
    qint64 eventStreams = 0;
};

// What the run knows of the server's first-start content.
struct MixedUseWorld
{
    std::shared_ptr<MixedUseTally> tally = std::make_shared<MixedUseTally>();
    quint16 port = 0;
    QString adminPassword;
    // The administrator's first room (the welcome room) and a test user.
    qint64 roomId = 0;
    qint64 bobUserId = 0;
    // Shared by the run's clients: counts the requests that end sessions of others (a new server
    // id ends all, a device token the older sessions of its device), once when sent and once
    // when answered, since the sessions end after the answer. A client whose connection the
    // server closes while it counts more than at its start may have been ended by one.
    std::shared_ptr<int> sessionEndings = std::make_shared<int>(0);
    // Such requests sent and not yet answered (their sender may not read for a while).
    std::shared_ptr<int> sessionEndingsInFlight = std::make_shared<int>(0);
};

// One kind of frame request: a maker of a request with the given id.
struct FrameRequestKind
{
    QString name;
    std::function<QSharedPointer<client_server_protocol::NetworkMessage>(
        qint32 requestId, std::mt19937 &random, const MixedUseWorld &world)>
        make;
    // Sent plainly whatever the client announced: its size is the point.
    bool isSentPlain = false;
    // Its frame passes the payload bound: the server reads it as junk, answers nothing and
    // may close the connection.
    bool isOversized = false;
    // Refused by the server's decoder (a list over its bound): dropped unanswered, and the
    // connection stays.
    bool isRefused = false;
    // Drawn once in this many draws of it: a request that costs the sanitizer server a second,
    // or one that ends sessions (of all clients, for a new server id) and thereby excuses the
    // closes of the connections it may have ended.
    int rarity = 1;
};

// Every request type that a client sends and the messages it sends unasked (one sample of
// each class, small and large), less
// those that would end the run's server or accounts or wait on an outside server, and the
// requests made for the bounds: text messages around the compression threshold, history
// pages, attachment chunks at and around the frame payload bound.
const QList<FrameRequestKind> &frameRequestKinds();

// Whether the server answers every request of the type: a response type of the same name
// exists.
bool isAnsweredType(client_server_protocol::NetworkMessageType type);
// Whether the request may end sessions of other connections once answered.
bool endsSessions(client_server_protocol::NetworkMessageType type);
// Whether the requester's own session, with its connection, may end after the answer.
bool mayEndOwnSession(client_server_protocol::NetworkMessageType type);
// Whether a denial of the request comes as a server error event (no error response exists).
bool isDeniedByEvent(const client_server_protocol::NetworkMessage &request);

// One REST call: method, path and body, and whether it carries the credentials.
struct RestCall
{
    QByteArray method;
    QByteArray path;
    QByteArray body;
    QByteArray contentType;
    bool isAuthenticated = true;
};

struct RestCallKind
{
    QString name;
    std::function<RestCall(std::mt19937 &random, const MixedUseWorld &world)> make;
};

// Every REST route, with bodies at and around their bounds.
const QList<RestCallKind> &restCallKinds();

} // namespace mixed_use
