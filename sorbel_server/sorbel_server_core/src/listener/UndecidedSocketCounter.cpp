#include "listener/UndecidedSocketCounter.h"

#include "listener/TcpSocketProtocolResolver.h"

#include <chrono>
#include <utility>

UndecidedSocketCounter::UndecidedSocketCounter(
    int maxInAll, int maxPerAddress, qint64 graceMillis, Clock clock)
    : m_maxPerAddress(maxPerAddress)
    , m_graceMillis(graceMillis)
    , m_silentGraceMillis(graceMillis / SilentGraceDivisor)
    , m_clock(std::move(clock))
    , m_table(maxInAll)
    , m_standings(MaxCountedPeers)
{ }

qint64 UndecidedSocketCounter::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

UndecidedSocketCounter::Admission UndecidedSocketCounter::tryAdmit(
    const QHostAddress &peer, std::shared_ptr<Place> *place, Progress progress, qintptr descriptor)
{
    const PeerKey key(peer);
    auto admitted = std::make_shared<Place>();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Under the lock, as in advance.
    const qint64 admittedAt = now();
    const int held = m_table.countOf(key);
    if (held >= m_maxPerAddress || held >= m_table.share()) {
        return Admission::OverAddressLimit;
    }
    const bool isWithoutStanding = lacksStanding(standingOf(key, admittedAt));
    if (m_table.isFull()) {
        Place *givesWay = nullptr;
        if (!m_withoutStanding.empty()) {
            // A socket of a peer without standing gives way first, the oldest.
            givesWay = m_withoutStanding.front();
        } else if (isWithoutStanding || m_table.mostHeld() <= held) {
            // A peer without standing takes no place of one with standing; nor does one that
            // holds as many as any other.
            return Admission::OverAllLimit;
        } else if (m_table.mostHeld() == held + 1) {
            // No peer would hold more than the newcomer's: only a socket that makes no
            // progress, or whose first record is only partly shown, gives way, and without one
            // the newcomer is refused.
            givesWay = stalledLongest(admittedAt);
            if (givesWay == nullptr)
                return Admission::OverAllLimit;
        }
        if (givesWay != nullptr) {
            const Table::Id id = givesWay->m_id;
            evict(*givesWay);
            m_table.remove(id);
            ++m_progressEvictions;
        }
    }
    // Otherwise the table makes the oldest socket of a peer that holds the most give way.
    const auto evicted = [this](const PeerKey &, std::shared_ptr<Place> &oldest) { evict(*oldest); };
    Table::Id id = 0;
    switch (m_table.insert(key, admitted, Table::WhenNoOtherGivesWay::Refuse, evicted, &id)) {
    case Table::Outcome::Inserted:
        break;
    case Table::Outcome::RefusedAtShare:
        return Admission::OverAddressLimit;
    case Table::Outcome::RefusedFull:
        return Admission::OverAllLimit;
    }
    admitted->m_id = id;
    admitted->m_progress = progress;
    admitted->m_admittedAt = admittedAt;
    admitted->m_progressSince = admittedAt;
    admitted->m_descriptor = descriptor;
    admitted->m_key = key;
    if (isWithoutStanding) {
        admitted->m_isWithoutStanding = true;
        m_withoutStanding.push_back(admitted.get());
        admitted->m_inWithoutStanding = std::prev(m_withoutStanding.end());
    }
    std::list<Place *> &ofProgress = m_byProgress[size_t(progress)];
    ofProgress.push_back(admitted.get());
    admitted->m_inProgress = std::prev(ofProgress.end());
    *place = std::move(admitted);
    m_countChanged.notify_all();
    return Admission::Admitted;
}

UndecidedSocketCounter::Place *UndecidedSocketCounter::stalledLongest(qint64 now)
{
    std::list<Place *> &silent = m_byProgress[size_t(Progress::Silent)];
    std::list<Place *> &shown = m_byProgress[size_t(Progress::PartlyShown)];
    std::list<Place *> &handshakes = m_byProgress[size_t(Progress::Handshake)];
    // A silent place whose first bytes have come since (its thread has not read them yet) is
    // silent no more: its grace starts now.
    for (int i = 0; i < MaxSilentRechecks && !silent.empty() && hasShownBytes(*silent.front()); ++i) {
        Place &place = *silent.front();
        place.m_progress = Progress::PartlyShown;
        place.m_progressSince = now;
        shown.splice(shown.end(), silent, silent.begin());
    }
    // Each list is in the order its places came to their progress: its front stalled longest.
    const auto isStalled = [now](const std::list<Place *> &places, qint64 grace) {
        return !places.empty() && now - places.front()->m_progressSince >= grace;
    };
    Place *longestSilent = isStalled(silent, m_silentGraceMillis) ? silent.front() : nullptr;
    Place *longestShown = isStalled(shown, m_graceMillis) ? shown.front() : nullptr;
    if (longestSilent != nullptr && longestShown != nullptr)
        return longestShown->m_progressSince < longestSilent->m_progressSince ? longestShown : longestSilent;
    if (longestSilent != nullptr || longestShown != nullptr)
        return longestSilent != nullptr ? longestSilent : longestShown;
    // A socket silent within its short grace, or whose first record is partly shown within its
    // grace: the one in the pool longest. An honest client's lives about a round trip; a flood
    // of young ones costs their own places.
    Place *youngSilent = silent.empty() ? nullptr : silent.front();
    Place *youngShown = shown.empty() ? nullptr : shown.front();
    if (youngSilent != nullptr && youngShown != nullptr)
        return youngShown->m_admittedAt <= youngSilent->m_admittedAt ? youngShown : youngSilent;
    if (youngSilent != nullptr || youngShown != nullptr)
        return youngSilent != nullptr ? youngSilent : youngShown;
    return isStalled(handshakes, m_graceMillis) ? handshakes.front() : nullptr;
}

bool UndecidedSocketCounter::hasShownBytes(const Place &place)
{
    if (place.m_descriptor < 0)
        return false;
    // The descriptor may have been closed meanwhile, and its number even given to a newer
    // connection: the look then errs for one place, which gives way later or leaves soon.
    // Junk that has come, or the peer's end, is no progress: such a place gives way first.
    return TcpSocketProtocolResolver::lookAtFirstBytes(place.m_descriptor)
        == TcpSocketProtocolResolver::FirstLook::BytesShown;
}

void UndecidedSocketCounter::evict(Place &place)
{
    forget(place);
    if (place.m_onEvicted) {
        const std::function<void()> onEvicted = std::move(place.m_onEvicted);
        place.m_onEvicted = nullptr;
        onEvicted();
    }
}

void UndecidedSocketCounter::forget(Place &place)
{
    place.m_holds = false;
    m_byProgress[size_t(place.m_progress)].erase(place.m_inProgress);
    leaveWithoutStanding(place);
}

void UndecidedSocketCounter::leaveWithoutStanding(Place &place)
{
    if (!place.m_isWithoutStanding)
        return;
    place.m_isWithoutStanding = false;
    m_withoutStanding.erase(place.m_inWithoutStanding);
}

UndecidedSocketCounter::Standing *UndecidedSocketCounter::standingOf(const PeerKey &key, qint64 now)
{
    Standing *standing = m_standings.use(key);
    if (standing != nullptr && now - standing->lastAbandonedAt >= StandingRecoveryMillis) {
        // A minute without such a close: nothing counts against it any more.
        m_standings.remove(key);
        return nullptr;
    }
    return standing;
}

bool UndecidedSocketCounter::lacksStanding(const Standing *standing)
{
    return standing != nullptr && standing->abandonedCloses >= AbandonedClosesWithoutStanding;
}

bool UndecidedSocketCounter::beginHandshake(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!place.m_holds)
        return false;
    const qint64 at = now();
    Standing *standing = standingOf(place.m_key, at);
    if (lacksStanding(standing)) {
        if (standing->hasBegunWithoutStanding
            && at - standing->lastHandshakeAt < HandshakeIntervalWithoutStandingMillis) {
            return false;
        }
        standing->hasBegunWithoutStanding = true;
        standing->lastHandshakeAt = at;
    }
    if (place.m_progress < Progress::Handshake) {
        std::list<Place *> &from = m_byProgress[size_t(place.m_progress)];
        std::list<Place *> &to = m_byProgress[size_t(Progress::Handshake)];
        to.splice(to.end(), from, place.m_inProgress);
        place.m_progress = Progress::Handshake;
        place.m_progressSince = at;
    }
    return true;
}

void UndecidedSocketCounter::handshakeDone(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (place.m_isDone)
        return;
    place.m_isDone = true;
    if (place.m_holds)
        leaveWithoutStanding(place);
    Standing *standing = standingOf(place.m_key, now());
    if (standing == nullptr)
        return;
    if (--standing->abandonedCloses <= 0)
        m_standings.remove(place.m_key);
}

void UndecidedSocketCounter::firstRecordDone(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    place.m_isDone = true;
}

void UndecidedSocketCounter::peerLeft(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!place.m_holds || place.m_isDone || place.m_hasCountedClose || place.m_progress == Progress::Silent)
        return;
    place.m_hasCountedClose = true;
    const qint64 at = now();
    standingOf(place.m_key, at);
    Standing &standing = m_standings.obtain(place.m_key);
    standing.abandonedCloses = qMin(standing.abandonedCloses + 1, MaxAbandonedClosesCounted);
    standing.lastAbandonedAt = at;
}

bool UndecidedSocketCounter::hasStanding(const QHostAddress &peer) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const PeerKey key(peer);
    // Looked at without changing the table's order.
    const Standing *standing = m_standings.peek(key);
    if (standing == nullptr || now() - standing->lastAbandonedAt >= StandingRecoveryMillis)
        return true;
    return !lacksStanding(standing);
}

int UndecidedSocketCounter::countedPeers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_standings.size();
}

bool UndecidedSocketCounter::watchEviction(Place &place, std::function<void()> onEvicted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!place.m_holds) {
        return false;
    }
    place.m_onEvicted = std::move(onEvicted);
    return true;
}

void UndecidedSocketCounter::advance(Place &place, Progress progress)
{
    // Under the lock, so that each list stays in the order of its places' times.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!place.m_holds || progress <= place.m_progress)
        return;
    std::list<Place *> &from = m_byProgress[size_t(place.m_progress)];
    std::list<Place *> &to = m_byProgress[size_t(progress)];
    to.splice(to.end(), from, place.m_inProgress);
    place.m_progress = progress;
    place.m_progressSince = now();
}

qint64 UndecidedSocketCounter::millisSinceAdmission(const Place &place) const
{
    return now() - place.m_admittedAt;
}

bool UndecidedSocketCounter::settle(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    place.m_onEvicted = nullptr;
    if (!place.m_holds) {
        return false;
    }
    forget(place);
    m_table.remove(place.m_id);
    m_countChanged.notify_all();
    return true;
}

void UndecidedSocketCounter::release(Place &place)
{
    settle(place);
}

int UndecidedSocketCounter::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table.size();
}

int UndecidedSocketCounter::countOf(const PeerKey &key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table.countOf(key);
}

int UndecidedSocketCounter::countAt(Progress progress) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_byProgress[size_t(progress)].size());
}

int UndecidedSocketCounter::maxPerKey() const
{
    return qMin(m_maxPerAddress, m_table.share());
}

bool UndecidedSocketCounter::waitForCount(int count, int timeoutMillis) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_countChanged.wait_for(
        lock, std::chrono::milliseconds(timeoutMillis), [&] { return m_table.size() == count; });
}

qint64 UndecidedSocketCounter::evictions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table.evictions() + m_progressEvictions;
}

qint64 UndecidedSocketCounter::visits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table.visits();
}
