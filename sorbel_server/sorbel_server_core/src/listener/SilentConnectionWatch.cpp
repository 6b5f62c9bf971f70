#include "listener/SilentConnectionWatch.h"

#include "listener/TcpSocketProtocolResolver.h"

#include <chrono>
#include <thread>
#include <utility>

#include <unistd.h>

qint64 SilentConnectionWatch::nowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SilentConnectionWatch::SilentConnectionWatch(Setup setup)
    : m_setup(std::move(setup))
{ }

SilentConnectionWatch::~SilentConnectionWatch()
{
    while (!m_kept.empty())
        close(m_kept.begin());
}

bool SilentConnectionWatch::keep(
    int descriptor, const QHostAddress &peer, const std::shared_ptr<UndecidedSocketCounter::Place> &place)
{
    const quint32 tag = ++m_nextTag;
    const auto kept = m_kept.insert(m_kept.end(), Kept {descriptor, tag, peer, place, 0});
    // What is left of the time limit, which runs from accept by the counter's clock.
    kept->dueMillis = nowMillis()
        + qMax<qint64>(
            0, m_setup.detectionTimeoutMillis - m_setup.undecidedSockets->millisSinceAdmission(*kept->place));
    // Kept on its accept thread, which closes what has given way after each of its admissions;
    // an admission of another thread wakes it.
    const bool isWatched = m_setup.undecidedSockets->watchEviction(
        *kept->place, [this, descriptor, tag, owner = std::this_thread::get_id()] {
            {
                std::lock_guard<std::mutex> locker(m_givenWayMutex);
                m_givenWay.emplace_back(descriptor, tag);
            }
            if (m_setup.wake && std::this_thread::get_id() != owner)
                m_setup.wake();
        });
    if (!isWatched || !m_setup.watch(descriptor, tag)) {
        if (isWatched)
            m_setup.undecidedSockets->watchEviction(*kept->place, {});
        m_kept.erase(kept);
        return false;
    }
    m_byDescriptor.emplace(descriptor, kept);
    return true;
}

void SilentConnectionWatch::onReadable(int descriptor, quint32 tag, bool hasEnded)
{
    const KeptList::iterator kept = find(descriptor, tag);
    if (kept == m_kept.end())
        return;
    using FirstLook = TcpSocketProtocolResolver::FirstLook;
    switch (TcpSocketProtocolResolver::lookAtFirstBytes(descriptor)) {
    case FirstLook::BytesShown:
        // A whole ClientHello: its handshake is about to begin (see TcpListener). Anything else
        // has shown bytes, and is no silent place from now on, though its handshake thread may
        // take it later.
        m_setup.undecidedSockets->advance(*kept->place,
            TcpSocketProtocolResolver::showsWholeClientHello(descriptor)
                ? UndecidedSocketCounter::Progress::Handshake
                : UndecidedSocketCounter::Progress::PartlyShown);
        handOn(kept);
        return;
    case FirstLook::Junk:
        m_setup.onJunk(kept->peer);
        close(kept);
        return;
    case FirstLook::Gone:
        close(kept);
        return;
    case FirstLook::NothingYet:
    case FirstLook::Failed:
        // Nothing to read and no end: it goes on waiting. A failure the wait tells too: the
        // peer is gone.
        if (hasEnded)
            close(kept);
        return;
    }
}

qint64 SilentConnectionWatch::onTimer(qint64 nowMillis)
{
    closeGivenWay();
    while (!m_kept.empty() && m_kept.front().dueMillis <= nowMillis)
        close(m_kept.begin());
    return m_kept.empty() ? -1 : m_kept.front().dueMillis;
}

void SilentConnectionWatch::closeGivenWay()
{
    std::vector<std::pair<int, quint32>> givenWay;
    {
        std::lock_guard<std::mutex> locker(m_givenWayMutex);
        if (m_givenWay.empty())
            return;
        givenWay.swap(m_givenWay);
    }
    for (const auto &[descriptor, tag] : givenWay) {
        const KeptList::iterator kept = find(descriptor, tag);
        if (kept != m_kept.end())
            close(kept);
    }
}

void SilentConnectionWatch::handAllOn()
{
    closeGivenWay();
    while (!m_kept.empty())
        handOn(m_kept.begin());
}

SilentConnectionWatch::KeptList::iterator SilentConnectionWatch::find(int descriptor, quint32 tag)
{
    const auto found = m_byDescriptor.find(descriptor);
    if (found == m_byDescriptor.end() || found->second->tag != tag)
        return m_kept.end();
    return found->second;
}

SilentConnectionWatch::Kept SilentConnectionWatch::take(KeptList::iterator kept)
{
    m_byDescriptor.erase(kept->descriptor);
    Kept taken = std::move(*kept);
    m_kept.erase(kept);
    return taken;
}

void SilentConnectionWatch::close(KeptList::iterator kept)
{
    const Kept taken = take(kept);
    // Also ends the eviction watch.
    m_setup.undecidedSockets->release(*taken.place);
    // Closed, it leaves the wait as well (an accepted descriptor is never duplicated): no call
    // to unwatch it first.
    ::close(taken.descriptor);
}

void SilentConnectionWatch::handOn(KeptList::iterator kept)
{
    m_setup.unwatch(kept->descriptor);
    Kept taken = take(kept);
    // The place is detection's from here on; one that has given way meanwhile is closed here.
    if (!m_setup.undecidedSockets->watchEviction(*taken.place, {})) {
        ::close(taken.descriptor);
        return;
    }
    m_setup.onShown(taken.descriptor, taken.peer, std::move(taken.place));
}
