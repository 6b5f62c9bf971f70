#include "listener/NewcomerHandshakeRights.h"

namespace {

void addOneRight(int &count)
{
    if (count < std::numeric_limits<int>::max())
        ++count;
}

} // namespace

void NewcomerHandshakeRights::moveTo(qint64 interval)
{
    if (interval <= m_interval)
        return;
    const bool isNext = m_interval != std::numeric_limits<qint64>::min() && interval == m_interval + 1;
    m_askedBefore = isNext ? m_asked : std::array<int, DebtCount> {};
    // Every entry's handshake of the interval, and what the forgotten peers left to it.
    const int rights = m_entries + (isNext ? m_rightsOfNext : 0);
    // What began beyond the interval's rights is owed, and taken from the rights of the
    // intervals that follow, at most half of each, so that none is left without; an interval
    // with none of the newcomers' ClientHellos left its rights unused.
    if (m_interval != std::numeric_limits<qint64>::min()) {
        m_owed = qMin<qint64>(m_owed + qMax(0, m_begun - m_rights), std::numeric_limits<int>::max());
        m_owed = qMax<qint64>(0, m_owed - qMin<qint64>(interval - m_interval - 1, m_owed) * rights);
    }
    const int repaid = int(qMin<qint64>(m_owed, rights / 2));
    m_owed -= repaid;
    m_rights = rights - repaid;
    m_rightsOfNext = 0;
    m_asked = {};
    m_begun = 0;
    m_interval = interval;
}

void NewcomerHandshakeRights::addForgotten(qint64 interval, ForgottenHandshake handshake)
{
    moveTo(interval);
    addOneRight(handshake == ForgottenHandshake::BegunAlready ? m_rightsOfNext : m_rights);
}

void NewcomerHandshakeRights::addEntry(qint64 interval)
{
    moveTo(interval);
    addOneRight(m_entries);
}

void NewcomerHandshakeRights::removeEntry()
{
    // Its handshake of the interval stays in the pool.
    if (m_entries > 0)
        --m_entries;
}

int NewcomerHandshakeRights::expectedOf(Debt debt) const
{
    return qMax(m_askedBefore[size_t(debt)], m_asked[size_t(debt)]);
}

bool NewcomerHandshakeRights::mayBegin(qint64 interval, const Draw &draw, Debt debt)
{
    moveTo(interval);
    addOneRight(m_asked[size_t(debt)]);
    // Beyond a quarter more than its rights an interval begins none: a surge of keys gains
    // nothing within it.
    if (m_rights <= 0 || m_begun >= m_rights + m_rights / MaxOverdrawnDivisor)
        return false;
    // Each as likely as another of its kind wherever it falls in the interval: the rights among
    // as many ClientHellos as came in the interval before, or as have come in this one when
    // more have. None finds the rights used up because a few more came than the interval before
    // had: the handshakes that begin beyond them are the next intervals'. The owing draw from
    // what the others leave.
    const int rights = debt == Debt::None ? m_rights : qMax(0, m_rights - expectedOf(Debt::None));
    const int expected = expectedOf(debt);
    if (rights < expected && draw(quint64(expected)) >= quint64(rights))
        return false;
    addOneRight(m_begun);
    return true;
}
