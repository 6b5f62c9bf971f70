#pragma once

#include "svc/SvcVideoFrameDelivery.h"
#include "svc/SvcVideoSenderState.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QtGlobal>

#include <memory>

class GreenTimer;
class SvcVideoFrame;
class SvcVideoQualityClock;
class UserSession;

namespace client_server_protocol {
class SvcVideoFrameEvent;
class SvcVideoFrameEventConfirmationCommand;
} // namespace client_server_protocol

// Decides, for one receiving session, how many layers of each sender's scalable camera video
// it gets. Every frame forwarded to the receiver becomes a numbered delivery that the receiver
// confirms with its own clock; from the confirmations of each sender the manager follows how
// fast the one-way delay grows compared with the sending interval. A growing delay, or too
// many unconfirmed deliveries, takes a layer away (at most once per 2.5 s for all senders of
// the receiver); after 20 s without congestion a layer comes back (at most once per 20 s). A
// sender silent for more than 10 s starts again with all three layers.
//
// Deliveries that stay unconfirmed for more than 10 s are given up, and all of them when the
// receiver loses its last connection, so a receiver that missed confirmations is not cut off
// for the rest of its session.
//
// A child of its session, which it speaks for as a receiver. Main thread only.
class SvcVideoQualityManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxLayerCount = 3;
    static constexpr qsizetype MaxPendingDeliveryCount = 40;
    static constexpr qsizetype DelayWindowSize = 32;
    // A sender is active while its last frame lies at most this far back; a pending delivery
    // older than this is given up.
    static constexpr qint64 ActivityWindowInMillis = 10000;
    static constexpr qint64 MinDecreaseIntervalInMillis = 2500;
    static constexpr qint64 MinIncreaseIntervalInMillis = 20000;
    static constexpr qint64 CleanupIntervalInMillis = 30000;
    // A delay gradient above this is congestion.
    static constexpr double CongestionDelayGradient = 0.08;

    explicit SvcVideoQualityManager(UserSession *parent);
    ~SvcVideoQualityManager() override;

    // Replaces the clock (the steady clock by default) and starts the intervals of the last
    // decrease, increase and congestion anew from its present reading. Meant for a manager
    // that has not seen frames yet.
    void setClock(std::shared_ptr<const SvcVideoQualityClock> clock);

    // Fills the event (passed in null) with the frame as this receiver is to get it from the
    // sender: numbered, with as many layers as the sender's layer count allows. Leaves it null
    // when nothing is to be sent: too many deliveries are unconfirmed (which counts as
    // congestion), or the frame is null.
    void prepareSvcVideoFrameEvent(const UserSession *sender, const SvcVideoFrame &frame,
        client_server_protocol::SvcVideoFrameEvent *event);
    // The receiver confirmed a delivery; an unknown event id, or one of a sender that is no
    // longer active, changes nothing.
    void onSvcVideoFrameEventConfirmation(
        const client_server_protocol::SvcVideoFrameEventConfirmationCommand &command);
    // Gives up every unconfirmed delivery: the receiver's last connection is going, and the
    // confirmations of what it was sent will not come.
    void clearPendingDeliveries();

    // Unconfirmed deliveries, oldest first.
    const QList<SvcVideoFrameDelivery> &pendingDeliveries() const { return m_pendingDeliveries; }
    // The state of an active sender; null when the sender has none.
    const SvcVideoSenderState *activeSenderState(const QByteArray &senderUserSessionId) const;

private slots:
    // Removes the states of senders that are no longer active; stops when none is left.
    void onCleanupTimeout();

private:
    qint64 now() const;
    bool isActive(const SvcVideoSenderState &state) const;
    SvcVideoSenderState *findActiveSenderState(const QByteArray &senderUserSessionId);
    // The active state of the sender, made anew when it has none; counts as the sender's
    // activity.
    SvcVideoSenderState &senderState(const UserSession *sender);
    void dropExpiredPendingDeliveries();
    void addToWindow(SvcVideoSenderState &state, const SvcVideoFrameDelivery &delivery);
    // Congestion: takes a layer from the active sender with the most layers, unless the last
    // decrease lies less than 2.5 s back.
    void decreaseQuality();
    void increaseQualityWhenCalm();

    std::shared_ptr<const SvcVideoQualityClock> m_clock;
    qint64 m_nextEventId = 1;
    QList<SvcVideoFrameDelivery> m_pendingDeliveries;
    QList<SvcVideoSenderState> m_senderStates;
    qint64 m_lastDecreaseMillis = 0;
    qint64 m_lastIncreaseMillis = 0;
    qint64 m_lastCongestionMillis = 0;
    GreenTimer *m_cleanupTimer = nullptr;
};
