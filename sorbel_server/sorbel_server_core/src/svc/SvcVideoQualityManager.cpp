/*
 * Turns each frame for the receiver into a numbered event and adjusts the senders' layer counts
 * from what the receiver confirms. Preparing an event records a pending delivery; its confirmation
 * moves that delivery into the sender's window, whose delay gradient then leads to a decrease or,
 * when calm, to an increase. Both paths drop expired deliveries first, and both rely on the
 * pending list being in send order. The times of the last decrease, increase and congestion are
 * shared by all senders, so congestion on one holds back increases for the others.
 */
#include "svc/SvcVideoQualityManager.h"

#include "SvcVideoFrame.h"
#include "session/UserSession.h"
#include "svc/SvcVideoQualityClock.h"
#include "timers/GreenTimer.h"
#include "video/SvcVideoFrameEvent.h"
#include "video/SvcVideoFrameEventConfirmationCommand.h"

#include <algorithm>

SvcVideoQualityManager::SvcVideoQualityManager(UserSession *parent)
    : QObject(parent)
    , m_clock(std::make_shared<const SvcVideoQualityClock>())
{
    // The clock's start is arbitrary, so the marks begin at its present reading instead of 0. The
    // first decrease is thus possible after 2.5 s and the first increase after 20 s.
    const qint64 start = now();
    m_lastDecreaseMillis = start;
    m_lastIncreaseMillis = start;
    m_lastCongestionMillis = start;
    // The list grows with video only: most sessions never send any.

    m_cleanupTimer = new GreenTimer(this);
    m_cleanupTimer->setInterval(CleanupIntervalInMillis);
    connect(m_cleanupTimer, &GreenTimer::timeout, this, &SvcVideoQualityManager::onCleanupTimeout);
}

SvcVideoQualityManager::~SvcVideoQualityManager() = default;

void SvcVideoQualityManager::setClock(std::shared_ptr<const SvcVideoQualityClock> clock)
{
    if (clock == nullptr)
        return;
    m_clock = std::move(clock);
    const qint64 start = now();
    m_lastDecreaseMillis = start;
    m_lastIncreaseMillis = start;
    m_lastCongestionMillis = start;
}

void SvcVideoQualityManager::prepareSvcVideoFrameEvent(
    const UserSession *sender, const SvcVideoFrame &frame, client_server_protocol::SvcVideoFrameEvent *event)
{
    // A null frame carries nothing to show; it must not cost the receiver a delivery place or
    // take the sender's layers down.
    if (sender == nullptr || event == nullptr || frame.isNull())
        return;

    // Fetched before the pending limit is checked: a frame that is then held back still counts as
    // the sender's activity, and a new sender is already a candidate for the decrease.
    SvcVideoSenderState &state = senderState(sender);

    dropExpiredPendingDeliveries();
    if (m_pendingDeliveries.size() >= MaxPendingDeliveryCount) {
        decreaseQuality();
        return;
    }

    const qsizetype frameLayerCount = frame.layers().size();
    // A sender that offers fewer layers pulls its count down, and the count stays there until an
    // increase. From 3, a frame with 2 layers sets it to 2, and a later frame with 3 layers is cut
    // to its first 2.
    if (frameLayerCount < state.layerCount)
        state.layerCount = int(std::clamp<qsizetype>(frameLayerCount, 1, MaxLayerCount));

    const qint64 eventId = m_nextEventId++;
    // Appending with the current time keeps the list in send order, which
    // dropExpiredPendingDeliveries needs.
    m_pendingDeliveries.append(SvcVideoFrameDelivery {sender->userSessionId(), eventId, now(), 0});

    if (frameLayerCount <= state.layerCount) {
        // All layers go: the frame is shared, not copied.
        *event = client_server_protocol::SvcVideoFrameEvent(eventId, sender->userId(), frame);
        return;
    }
    const SvcVideoFrame forwarded(frame.sequenceNumber(), frame.isKeyFrame(),
        frame.layers().first(state.layerCount), frame.originalSize());
    *event = client_server_protocol::SvcVideoFrameEvent(eventId, sender->userId(), forwarded);
}

void SvcVideoQualityManager::onSvcVideoFrameEventConfirmation(
    const client_server_protocol::SvcVideoFrameEventConfirmationCommand &command)
{
    // A confirmation that comes after its delivery expired finds nothing below and so leaves the
    // window alone.
    dropExpiredPendingDeliveries();
    const auto pending = std::find_if(m_pendingDeliveries.begin(), m_pendingDeliveries.end(),
        [&command](const SvcVideoFrameDelivery &delivery) {
            return delivery.eventId == command.svcVideoFrameEventId();
        });
    if (pending == m_pendingDeliveries.end())
        return;
    // Copied first, because erasing invalidates the iterator. The delivery gives its pending place
    // back even when its sender turns out to be inactive.
    SvcVideoFrameDelivery delivery = *pending;
    m_pendingDeliveries.erase(pending);
    delivery.confirmedMillis = command.clientUtcTimestampInMillis();

    SvcVideoSenderState *state = findActiveSenderState(delivery.senderUserSessionId);
    if (state == nullptr)
        return;
    addToWindow(*state, delivery);

    // Looks at every active sender, not just the one confirmed: a steep gradient of one keeps
    // counting as congestion when another's delivery is confirmed. The layer is then taken from
    // the sender with the most layers, which may be a third one.
    for (const SvcVideoSenderState &candidate : std::as_const(m_senderStates)) {
        if (isActive(candidate) && candidate.delayGradient > CongestionDelayGradient) {
            decreaseQuality();
            return;
        }
    }
    increaseQualityWhenCalm();
}

void SvcVideoQualityManager::clearPendingDeliveries()
{
    // Windows, gradients and layer counts stay, and event ids go on from where they were, so a
    // late confirmation cannot match a newer delivery.
    m_pendingDeliveries.clear();
}

const SvcVideoSenderState *SvcVideoQualityManager::activeSenderState(
    const QByteArray &senderUserSessionId) const
{
    for (const SvcVideoSenderState &state : m_senderStates) {
        // A sender may have stale entries beside its active one, so a matching id alone is not
        // enough. Activity is renewed only through an active entry, so a stale one never revives.
        if (state.senderUserSessionId == senderUserSessionId && isActive(state))
            return &state;
    }
    return nullptr;
}

void SvcVideoQualityManager::onCleanupTimeout()
{
    m_senderStates.removeIf([this](const SvcVideoSenderState &state) { return !isActive(state); });
    if (m_senderStates.isEmpty())
        m_cleanupTimer->stop();
}

qint64 SvcVideoQualityManager::now() const
{
    return m_clock->nowInMillis();
}

bool SvcVideoQualityManager::isActive(const SvcVideoSenderState &state) const
{
    // The limit is inclusive: 10000 ms after the last frame the sender is still active, at 10001
    // ms it is not.
    return now() - state.lastActivityMillis <= ActivityWindowInMillis;
}

SvcVideoSenderState *SvcVideoQualityManager::findActiveSenderState(const QByteArray &senderUserSessionId)
{
    // The list is never shared, so the pointer is into the list itself.
    return const_cast<SvcVideoSenderState *>(activeSenderState(senderUserSessionId));
}

SvcVideoSenderState &SvcVideoQualityManager::senderState(const UserSession *sender)
{
    SvcVideoSenderState *state = findActiveSenderState(sender->userSessionId());
    if (state != nullptr) {
        state->lastActivityMillis = now();
    } else {
        // A sender seen for the first time, or silent for longer than the activity window,
        // starts with all layers; a stale state of it stays until the cleanup.
        SvcVideoSenderState fresh;
        fresh.senderUserSessionId = sender->userSessionId();
        fresh.lastActivityMillis = now();
        fresh.layerCount = MaxLayerCount;
        m_senderStates.append(fresh);
        // Taken after the append, which may move the list's elements. For the same reason the
        // returned reference holds only until the list changes again.
        state = &m_senderStates.last();
    }
    if (!m_cleanupTimer->isActive())
        m_cleanupTimer->start();
    return *state;
}

void SvcVideoQualityManager::dropExpiredPendingDeliveries()
{
    // Oldest first: the expired ones are at the front.
    const qint64 current = now();
    qsizetype expired = 0;
    while (expired < m_pendingDeliveries.size()
        && current - m_pendingDeliveries.at(expired).sentMillis > ActivityWindowInMillis)
        ++expired;
    if (expired > 0)
        m_pendingDeliveries.remove(0, expired);
}

void SvcVideoQualityManager::addToWindow(SvcVideoSenderState &state, const SvcVideoFrameDelivery &delivery)
{
    state.window.append(delivery);
    const qsizetype size = state.window.size();
    // Reached once per state, at the 32nd confirmation, since later appends make 33 before the
    // oldest is removed. Only differences are used, so the offset between the receiver's clock and
    // this one cancels out. If first and last were sent 1000 ms apart and confirmed 1100 ms apart,
    // the gradient is 0.1, which is above the limit of 0.08.
    if (size == DelayWindowSize) {
        const SvcVideoFrameDelivery &first = state.window.constFirst();
        const SvcVideoFrameDelivery &last = state.window.constLast();
        const qint64 sendInterval = last.sentMillis - first.sentMillis;
        // Deliveries sent in the same millisecond (or confirmed out of order) say nothing of
        // the delay's growth: the gradient stays as it was rather than becoming infinite or
        // not a number.
        if (sendInterval > 0) {
            state.delayGradient = double((last.confirmedMillis - first.confirmedMillis) - sendInterval)
                / double(sendInterval);
        }
    } else if (size > DelayWindowSize) {
        const SvcVideoFrameDelivery &newest = state.window.at(size - 1);
        const SvcVideoFrameDelivery &previous = state.window.at(size - 2);
        const qint64 sendInterval = newest.sentMillis - previous.sentMillis;
        if (sendInterval > 0) {
            const double sample = double((newest.confirmedMillis - previous.confirmedMillis) - sendInterval)
                / double(sendInterval);
            // A single late delivery moves the gradient by a twentieth of its sample: from 0.04, a
            // sample of 1.0 gives 0.038 + 0.05 = 0.088, already congestion, and samples of 0 then
            // let it decay by 5 percent each.
            state.delayGradient = 0.95 * state.delayGradient + 0.05 * sample;
        }
        state.window.removeFirst();
    }
}

void SvcVideoQualityManager::decreaseQuality()
{
    const qint64 current = now();
    // Noted before the interval check, so congestion that takes no layer still postpones the next
    // increase.
    m_lastCongestionMillis = current;
    if (current - m_lastDecreaseMillis < MinDecreaseIntervalInMillis)
        return;
    SvcVideoSenderState *chosen = nullptr;
    for (SvcVideoSenderState &state : m_senderStates) {
        // Senders already at one layer are passed over, and on a tie the earlier entry wins. When
        // none qualifies, the decrease time stays as it was, so a later decrease is not delayed.
        if (state.layerCount > 1 && isActive(state)
            && (chosen == nullptr || state.layerCount > chosen->layerCount))
            chosen = &state;
    }
    if (chosen == nullptr)
        return;
    chosen->layerCount = std::clamp(chosen->layerCount - 1, 1, MaxLayerCount);
    m_lastDecreaseMillis = current;
}

void SvcVideoQualityManager::increaseQualityWhenCalm()
{
    const qint64 current = now();
    // Both waits must be over: with the last increase at 45 s and the last congestion at 50 s, the
    // next layer can come at 70 s at the earliest.
    if (current - m_lastIncreaseMillis < MinIncreaseIntervalInMillis
        || current - m_lastCongestionMillis < MinIncreaseIntervalInMillis)
        return;
    SvcVideoSenderState *chosen = nullptr;
    for (SvcVideoSenderState &state : m_senderStates) {
        // The active sender with the fewest layers gains first, which evens the senders out:
        // counts of 3, 1 and 2 become 3, 2 and 2.
        if (state.layerCount < MaxLayerCount && isActive(state)
            && (chosen == nullptr || state.layerCount < chosen->layerCount))
            chosen = &state;
    }
    if (chosen == nullptr)
        return;
    chosen->layerCount = std::clamp(chosen->layerCount + 1, 1, MaxLayerCount);
    m_lastIncreaseMillis = current;
}
