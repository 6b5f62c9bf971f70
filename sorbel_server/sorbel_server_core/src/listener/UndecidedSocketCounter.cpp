#include "listener/UndecidedSocketCounter.h"

#include <chrono>
#include <limits>
#include <random>
#include <utility>

namespace {

void countOne(quint16 &count)
{
    if (count < std::numeric_limits<quint16>::max())
        ++count;
}

// Rounded down, before the clock's zero as well.
qint64 floorDivided(qint64 millis, qint64 by)
{
    return millis >= 0 ? millis / by : -((-millis + by - 1) / by);
}

UndecidedSocketCounter::Draw systemDraw()
{
    auto generator = std::make_shared<std::mt19937_64>(std::random_device()());
    return [generator](quint64 bound) {
        return std::uniform_int_distribution<quint64>(0, qMax<quint64>(1, bound) - 1)(*generator);
    };
}

} // namespace

UndecidedSocketCounter::UndecidedSocketCounter(
    int maxInAll, int maxPerAddress, Clock clock, BusyCheck areHandshakeThreadsBusy, Draw draw)
    : m_maxPerAddress(maxPerAddress)
    , m_clock(std::move(clock))
    , m_areHandshakeThreadsBusy(std::move(areHandshakeThreadsBusy))
    , m_draw(draw ? std::move(draw) : systemDraw())
    , m_table(maxInAll)
    , m_standings(MaxCountedPeers)
    , m_quietWithStanding(MaxCountedPeers)
    , m_forgottenDebts(StandingSteps)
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
    const QHostAddress &peer, std::shared_ptr<Place> *place, Progress progress)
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
    PeerKey judging;
    const bool isWithoutStanding = lacksStanding(judgingStanding(key, admittedAt, &judging), admittedAt);
    if (m_table.isFull()) {
        Place *givesWay = nullptr;
        if (!m_withoutStanding.empty()) {
            // A socket of a peer without standing gives way first, the oldest.
            givesWay = m_withoutStanding.front();
        } else if (isWithoutStanding) {
            // A peer without standing takes no place of one with standing.
            return Admission::OverAllLimit;
        } else {
            // The socket whose peer has owed its next move longest gives way, whoever holds
            // it, and without one the newcomer is refused.
            givesWay = owedLongest();
            if (givesWay == nullptr)
                return Admission::OverAllLimit;
        }
        const Table::Id id = givesWay->m_id;
        // A peer that held its place owing the next move and lost it has left its handshake as
        // surely as one that closed it, and would begin another at once.
        if (isAbandonedByGivingWay(*givesWay))
            countAbandoned(*givesWay, admittedAt);
        evict(*givesWay);
        m_table.remove(id);
        ++m_progressEvictions;
    }
    // A place is free and the peer holds less than its share: the table makes none give way.
    const auto noneGivesWay = [](const PeerKey &, std::shared_ptr<Place> &) {};
    Table::Id id = 0;
    switch (m_table.insert(key, admitted, Table::WhenNoOtherGivesWay::Refuse, noneGivesWay, &id)) {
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
    admitted->m_owedSince = admittedAt;
    admitted->m_key = key;
    if (isWithoutStanding) {
        admitted->m_isWithoutStanding = true;
        m_withoutStanding.push_back(admitted.get());
        admitted->m_inWithoutStanding = std::prev(m_withoutStanding.end());
    }
    ++m_countAt[size_t(progress)];
    if (progress < Progress::Handshake) {
        m_beforeHandshake.push_back(admitted.get());
        admitted->m_inBeforeHandshake = std::prev(m_beforeHandshake.end());
    }
    if (progress == Progress::Silent) {
        m_silent.push_back(admitted.get());
        admitted->m_inSilent = std::prev(m_silent.end());
    }
    *place = std::move(admitted);
    m_countChanged.notify_all();
    return Admission::Admitted;
}

UndecidedSocketCounter::Place *UndecidedSocketCounter::owedLongest() const
{
    // So many silent places are a flood's, which turns the pool over faster than an honest
    // client's round trips: they give way before any place that has shown bytes.
    if (2 * m_countAt[size_t(Progress::Silent)] > m_table.size())
        return m_silent.front();
    // Each list is in the order its places' peers began to owe: its front has owed longest.
    Place *first = m_beforeHandshake.empty() ? nullptr : m_beforeHandshake.front();
    Place *answered = m_answered.empty() ? nullptr : m_answered.front();
    if (first == nullptr || answered == nullptr)
        return first != nullptr ? first : answered;
    return answered->m_owedSince < first->m_owedSince ? answered : first;
}

void UndecidedSocketCounter::owe(Place &place, qint64 now)
{
    if (place.m_isAnswered)
        m_answered.erase(place.m_inAnswered);
    place.m_isAnswered = true;
    place.m_owedSince = now;
    m_answered.push_back(&place);
    place.m_inAnswered = std::prev(m_answered.end());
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

void UndecidedSocketCounter::leaveSilent(Place &place)
{
    if (place.m_progress == Progress::Silent)
        m_silent.erase(place.m_inSilent);
}

void UndecidedSocketCounter::forget(Place &place)
{
    place.m_holds = false;
    leaveSilent(place);
    --m_countAt[size_t(place.m_progress)];
    if (place.m_progress < Progress::Handshake)
        m_beforeHandshake.erase(place.m_inBeforeHandshake);
    if (place.m_isAnswered) {
        place.m_isAnswered = false;
        m_answered.erase(place.m_inAnswered);
    }
    leaveWithoutStanding(place);
}

void UndecidedSocketCounter::leaveWithoutStanding(Place &place)
{
    if (!place.m_isWithoutStanding)
        return;
    place.m_isWithoutStanding = false;
    m_withoutStanding.erase(place.m_inWithoutStanding);
}

qint64 UndecidedSocketCounter::stepOf(qint64 millis)
{
    return floorDivided(millis, StandingStepMillis);
}

qint64 UndecidedSocketCounter::intervalOf(qint64 millis)
{
    return floorDivided(millis, HandshakeIntervalWithoutStandingMillis);
}

size_t UndecidedSocketCounter::Standing::slotOf(qint64 step)
{
    return size_t(((step % StandingSteps) + StandingSteps) % StandingSteps);
}

void UndecidedSocketCounter::Standing::moveTo(qint64 step)
{
    if (step <= newestStep)
        return;
    if (step - newestStep >= StandingSteps) {
        abandoned.fill(0);
        completed.fill(0);
        begun.fill(0);
    } else {
        for (qint64 cleared = newestStep + 1; cleared <= step; ++cleared) {
            abandoned[slotOf(cleared)] = 0;
            completed[slotOf(cleared)] = 0;
            begun[slotOf(cleared)] = 0;
        }
    }
    newestStep = step;
}

void UndecidedSocketCounter::Standing::moveToInterval(qint64 intervalAt)
{
    if (intervalAt <= interval)
        return;
    askedBefore = intervalAt == interval + 1 ? askedInInterval : 0;
    askedInInterval = 0;
    hasBegunInInterval = false;
    interval = intervalAt;
}

int UndecidedSocketCounter::Standing::sumWithin(
    const std::array<quint16, StandingSteps> &counts, qint64 newestStep, qint64 step)
{
    int sum = 0;
    for (qint64 counted = newestStep; counted > newestStep - StandingSteps; --counted) {
        if (counted > step - StandingSteps && counted <= step)
            sum += counts[slotOf(counted)];
    }
    return sum;
}

bool UndecidedSocketCounter::Standing::lacksStandingAt(qint64 step) const
{
    return isNewcomer || debtAt(step) > 0;
}

int UndecidedSocketCounter::Standing::debtAt(qint64 step) const
{
    // A peer's clients may abandon more than it was let begin: only so many count.
    return qMin(abandonedWithin(step), 1 + begunWithin(step) / 2) - completedWithin(step);
}

ForgottenPeerDebts::Debt UndecidedSocketCounter::Standing::debtOwedAt(qint64 step) const
{
    // Each completed handshake made up for one abandon and counted among the begun: the debt
    // owes as many completed handshakes without them.
    const int done = completedWithin(step);
    return {abandonedWithin(step) - done, begunWithin(step) - 2 * done, step};
}

UndecidedSocketCounter::Standing *UndecidedSocketCounter::standingOf(const PeerKey &key, qint64 now)
{
    Standing *standing = m_standings.use(key);
    if (standing == nullptr)
        standing = m_quietWithStanding.use(key);
    if (standing == nullptr)
        return nullptr;
    const qint64 step = stepOf(now);
    standing->moveTo(step);
    if (standing->isEmptyAt(step)) {
        // Nothing within the window: nothing counts for or against it any more.
        if (standing->isNewcomer)
            m_newcomerRights.removeEntry();
        if (!m_standings.remove(key))
            m_quietWithStanding.remove(key);
        return nullptr;
    }
    return standing;
}

const UndecidedSocketCounter::Standing *UndecidedSocketCounter::peekStanding(const PeerKey &key) const
{
    const Standing *standing = m_standings.peek(key);
    return standing != nullptr ? standing : m_quietWithStanding.peek(key);
}

bool UndecidedSocketCounter::Standing::hasEarnedStandingAt(qint64 step) const
{
    return completedWithin(step) > 0 && !lacksStandingAt(step);
}

void UndecidedSocketCounter::forgetStanding(const PeerKey &key, Standing &standing, qint64 now)
{
    const qint64 step = stepOf(now);
    standing.moveTo(step);
    if (standing.lacksStandingAt(step)) {
        m_hasForgotten = true;
        m_lastForgottenAt = now;
    }
    // What it owes is kept for it, should it come back as a new key.
    if (standing.debtAt(step) > 0)
        m_forgottenDebts.keep(key, standing.debtOwedAt(step));
    // Its handshake of the interval goes to the newcomers, when it was due; a newcomer's is
    // theirs already.
    standing.moveToInterval(intervalOf(now));
    if (standing.isNewcomer)
        m_newcomerRights.removeEntry();
    else
        m_newcomerRights.addForgotten(intervalOf(now),
            standing.hasBegunInInterval ? NewcomerHandshakeRights::ForgottenHandshake::BegunAlready
                                        : NewcomerHandshakeRights::ForgottenHandshake::Due);
}

bool UndecidedSocketCounter::isJudgedBySite(const Standing *own, qint64 step)
{
    return own == nullptr || (own->completedWithin(step) == 0 && own->abandonedWithin(step) == 0);
}

UndecidedSocketCounter::Standing *UndecidedSocketCounter::judgingStanding(
    const PeerKey &key, qint64 now, PeerKey *judging)
{
    Standing *own = standingOf(key, now);
    const PeerKey site = key.siteKey();
    *judging = key;
    if (site.isNull() || !isJudgedBySite(own, stepOf(now)))
        return own;
    *judging = site;
    return standingOf(site, now);
}

UndecidedSocketCounter::Standing &UndecidedSocketCounter::obtainStanding(const PeerKey &key, qint64 now)
{
    const qint64 step = stepOf(now);
    if (Standing *quiet = m_quietWithStanding.use(key)) {
        quiet->moveTo(step);
        return *quiet;
    }
    bool isNew = false;
    Standing &standing = m_standings.obtain(
        key, Standing(),
        [&](const PeerKey &oldestKey, Standing &oldest) {
            oldest.moveTo(step);
            // A peer whose clients completed their handshakes keeps its standing however many
            // new keys come after it: it moves to the table of the quiet ones, which only others
            // with such standing push out of.
            if (oldest.hasEarnedStandingAt(step)) {
                m_quietWithStanding.obtain(oldestKey, std::move(oldest),
                    [&](const PeerKey &quietKey, Standing &quiet) { forgetStanding(quietKey, quiet, now); });
                return;
            }
            forgetStanding(oldestKey, oldest, now);
        },
        &isNew);
    if (!isNew) {
        standing.moveTo(step);
        return standing;
    }
    standing.newestStep = step;
    standing.interval = intervalOf(now);
    // A key the table forgot owing abandons owes them still, in the step they were counted in at
    // the latest.
    ForgottenPeerDebts::Debt debt;
    if (m_forgottenDebts.take(key, step, &debt)) {
        const size_t slot = Standing::slotOf(debt.step);
        standing.abandoned[slot] = quint16(debt.abandoned);
        standing.begun[slot] = quint16(debt.begun);
    }
    // What the table forgot must not be the gain of a peer that comes back as a new key.
    standing.isNewcomer = isForgetting(now);
    if (standing.isNewcomer)
        m_newcomerRights.addEntry(intervalOf(now));
    return standing;
}

bool UndecidedSocketCounter::lacksStanding(const Standing *standing, qint64 now) const
{
    if (standing == nullptr)
        return isForgetting(now);
    return standing->lacksStandingAt(stepOf(now));
}

bool UndecidedSocketCounter::isForgetting(qint64 now) const
{
    return m_hasForgotten && now - m_lastForgottenAt < StandingWindowMillis;
}

bool UndecidedSocketCounter::isHandshakeCapacityShort()
{
    return m_table.isFull() || (m_areHandshakeThreadsBusy && m_areHandshakeThreadsBusy());
}

bool UndecidedSocketCounter::mayBeginWithoutStanding(Standing *standing, const PeerKey &judging, qint64 now)
{
    const qint64 interval = intervalOf(now);
    if (standing == nullptr || standing->isNewcomer) {
        // A newcomer: drawn among the newcomers for their rights, after those that owe nothing
        // when it owes abandons, its own or those it left when the table forgot it (it takes
        // them up only once its entry is made, when a handshake of it begins).
        const qint64 step = stepOf(now);
        const bool owes
            = standing != nullptr ? standing->debtAt(step) > 0 : m_forgottenDebts.owes(judging, step);
        return m_newcomerRights.mayBegin(interval, m_draw,
            owes ? NewcomerHandshakeRights::Debt::Owing : NewcomerHandshakeRights::Debt::None);
    }
    if (standing->hasBegunInInterval)
        return false;
    // The one to begin is drawn among the ClientHellos of the interval, as many as came in the
    // interval before: each of them is as likely, whichever of its clients comes first.
    const int ordinal = standing->askedInInterval;
    const int expected = qMax<int>(standing->askedBefore, ordinal);
    return m_draw(quint64(expected - ordinal + 1)) == 0;
}

void UndecidedSocketCounter::countBegun(const Place &place, bool &hasCounted, Standing &standing)
{
    if (!place.m_hasBegun || hasCounted)
        return;
    hasCounted = true;
    countOne(standing.begun[Standing::slotOf(standing.newestStep)]);
}

void UndecidedSocketCounter::countBegunSoFar(Place &place, qint64 now)
{
    if (Standing *own = standingOf(place.m_key, now))
        countBegun(place, place.m_hasCountedBegun, *own);
    const PeerKey site = place.m_key.siteKey();
    if (site.isNull())
        return;
    if (Standing *ofSite = standingOf(site, now))
        countBegun(place, place.m_hasCountedBegunAtSite, *ofSite);
}

bool UndecidedSocketCounter::isAbandonedByGivingWay(const Place &place)
{
    // Silent, it showed nothing to abandon; a whole ClientHello not yet answered waits for the
    // server.
    return place.m_holds && !place.m_isDone && !place.m_hasCountedClose
        && place.m_progress != Progress::Silent
        && (place.m_progress < Progress::Handshake || place.m_isAnswered);
}

void UndecidedSocketCounter::countAbandoned(Place &place, qint64 now)
{
    place.m_hasCountedClose = true;
    const PeerKey site = place.m_key.siteKey();
    // An IPv6 prefix counts on an entry of its own only once it has one (see handshakeDone): the
    // prefixes of a site that abandon make one entry, its own, however many they are.
    Standing *own = site.isNull() ? &obtainStanding(place.m_key, now) : standingOf(place.m_key, now);
    if (own != nullptr) {
        countBegun(place, place.m_hasCountedBegun, *own);
        countOne(own->abandoned[Standing::slotOf(own->newestStep)]);
    }
    if (site.isNull())
        return;
    Standing &ofSite = obtainStanding(site, now);
    countBegun(place, place.m_hasCountedBegunAtSite, ofSite);
    countOne(ofSite.abandoned[Standing::slotOf(ofSite.newestStep)]);
}

bool UndecidedSocketCounter::beginHandshake(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!place.m_holds)
        return false;
    const qint64 at = now();
    PeerKey judging;
    Standing *standing = judgingStanding(place.m_key, at, &judging);
    if (standing != nullptr) {
        standing->moveToInterval(intervalOf(at));
        if (standing->askedInInterval < std::numeric_limits<quint16>::max())
            ++standing->askedInInterval;
    }
    // The limit bites only while the places or the signing are short; the handshakes begun
    // meanwhile count, so that it bites at once when they are.
    if (lacksStanding(standing, at) && isHandshakeCapacityShort()
        && !mayBeginWithoutStanding(standing, judging, at))
        return false;
    place.m_hasBegun = true;
    if (standing == nullptr && isForgetting(at))
        standing = &obtainStanding(judging, at);
    if (standing != nullptr) {
        standing->moveToInterval(intervalOf(at));
        standing->hasBegunInInterval = true;
        // Counted at once: an entry just made must not be taken for one with nothing counted.
        countBegun(place, judging == place.m_key ? place.m_hasCountedBegun : place.m_hasCountedBegunAtSite,
            *standing);
    }
    countBegunSoFar(place, at);
    if (place.m_progress < Progress::Handshake) {
        leaveSilent(place);
        --m_countAt[size_t(place.m_progress)];
        ++m_countAt[size_t(Progress::Handshake)];
        m_beforeHandshake.erase(place.m_inBeforeHandshake);
        place.m_progress = Progress::Handshake;
    }
    // It waits for its thread to answer (see handshakeStarted): the move is the server's.
    return true;
}

void UndecidedSocketCounter::handshakeStarted(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!place.m_holds || !place.m_hasBegun || place.m_isDone)
        return;
    owe(place, now());
}

void UndecidedSocketCounter::handshakeDone(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (place.m_isDone)
        return;
    place.m_isDone = true;
    const qint64 at = now();
    if (place.m_holds) {
        leaveWithoutStanding(place);
        // The peer owes its first frame or request now.
        owe(place, at);
    }
    // A completed handshake gives an IPv6 prefix an entry of its own: its standing is its own
    // from then on, whatever its site's (see judgingStanding).
    Standing &own = obtainStanding(place.m_key, at);
    countBegun(place, place.m_hasCountedBegun, own);
    countCompleted(own);
    const PeerKey site = place.m_key.siteKey();
    if (site.isNull())
        return;
    Standing &ofSite = obtainStanding(site, at);
    countBegun(place, place.m_hasCountedBegunAtSite, ofSite);
    countCompleted(ofSite);
}

void UndecidedSocketCounter::countCompleted(Standing &standing)
{
    countOne(standing.completed[Standing::slotOf(standing.newestStep)]);
    if (!standing.isNewcomer)
        return;
    // Judged by its counts from now on; its handshakes are no longer the newcomers'.
    standing.isNewcomer = false;
    m_newcomerRights.removeEntry();
}

void UndecidedSocketCounter::peerLeft(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!place.m_holds || place.m_isDone || place.m_hasCountedClose || place.m_progress == Progress::Silent)
        return;
    countAbandoned(place, now());
}

const UndecidedSocketCounter::Standing *UndecidedSocketCounter::peekJudgingStanding(
    const PeerKey &key, qint64 now) const
{
    const Standing *own = peekStanding(key);
    const PeerKey site = key.siteKey();
    if (!site.isNull() && isJudgedBySite(own, stepOf(now)))
        return peekStanding(site);
    return own;
}

bool UndecidedSocketCounter::hasStanding(const QHostAddress &peer) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 at = now();
    return !lacksStanding(peekJudgingStanding(PeerKey(peer), at), at);
}

int UndecidedSocketCounter::countedPeers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_standings.size() + m_quietWithStanding.size();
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
    leaveSilent(place);
    --m_countAt[size_t(place.m_progress)];
    ++m_countAt[size_t(progress)];
    // A whole ClientHello waits for the server's answer: its peer owes nothing meanwhile.
    if (progress == Progress::Handshake)
        m_beforeHandshake.erase(place.m_inBeforeHandshake);
    place.m_progress = progress;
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
    return m_countAt[size_t(progress)];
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
