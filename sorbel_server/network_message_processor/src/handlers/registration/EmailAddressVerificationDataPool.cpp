/*
 * Keeps pending e-mail verification codes in creation order, with one index by user name and one
 * by address, both pointing into the same entries. create replaces older codes and find reads the
 * live one, while a timer sweeps out expired ones. Request limits are counted separately: create
 * does not consult them, so admitCodeRequest has to be asked beforehand.
 */
#include "handlers/registration/EmailAddressVerificationDataPool.h"

#include "prime/RandomUtil.h"

#include <QDateTime>
#include <QTimer>

namespace network_message_processor_impl {

namespace {

const QString PoolObjectName
    = QStringLiteral("network_message_processor_impl::EmailAddressVerificationDataPool::instance");

} // namespace

// One pool per owner, found again by object name among its direct children; as a child it is
// destroyed with the owner.
EmailAddressVerificationDataPool *EmailAddressVerificationDataPool::instance(QObject *owner)
{
    auto *pool
        = owner->findChild<EmailAddressVerificationDataPool *>(PoolObjectName, Qt::FindDirectChildrenOnly);
    if (pool == nullptr)
        pool = new EmailAddressVerificationDataPool(owner);
    return pool;
}

EmailAddressVerificationDataPool::EmailAddressVerificationDataPool(QObject *owner)
    : QObject(owner)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // Without this name instance would not find the pool and would make another on each call.
    setObjectName(PoolObjectName);
    m_sweepTimer = new QTimer(this);
    connect(m_sweepTimer, &QTimer::timeout, this, &EmailAddressVerificationDataPool::service);
    m_sweepTimer->start(DefaultSweepIntervalMillis);
}

EmailAddressVerificationDataPool::~EmailAddressVerificationDataPool() = default;

EmailAddressVerificationData EmailAddressVerificationDataPool::create(
    const QString &userName, const QString &emailAddress)
{
    service();
    if (const auto found = m_entriesByUserName.constFind(userName); found != m_entriesByUserName.cend())
        remove(found.value());
    // Looked up only after the removal above: if the same entry held both name and address, it is
    // already gone from this index and is not removed twice.
    if (const auto found = m_entriesByEmailAddress.constFind(emailAddress);
        found != m_entriesByEmailAddress.cend())
        remove(found.value());
    // New entries are appended, so the first one is the oldest and gives way when the pool is
    // full.
    if (m_entries.size() >= size_t(MaxEntries))
        remove(m_entries.begin());
    m_entries.emplace_back(
        userName, emailAddress, QString::fromLatin1(RandomUtil::randomBytes(8).toHex().toUpper()), now());
    const auto entry = std::prev(m_entries.end());
    m_entriesByUserName.insert(userName, entry);
    m_entriesByEmailAddress.insert(emailAddress, entry);
    return *entry;
}

// An expired entry not yet swept is reported as null, so expiry does not wait for the timer.
EmailAddressVerificationData EmailAddressVerificationDataPool::find(const QString &userName) const
{
    const auto found = m_entriesByUserName.constFind(userName);
    if (found == m_entriesByUserName.cend() || isExpired(*found.value(), now()))
        return EmailAddressVerificationData();
    return *found.value();
}

// Only tests and, if due, restarts the window; the caller does the counting. With a maximum of 3,
// counts 0 to 2 are admitted and 3 is refused until windowMillis have passed since the start.
bool EmailAddressVerificationDataPool::admitIn(
    RequestWindow &window, qint64 now, qint64 windowMillis, int maxCount)
{
    if (window.count == 0 || now - window.startMillis >= windowMillis)
        window = RequestWindow {now, 0};
    return window.count < maxCount;
}

bool EmailAddressVerificationDataPool::admitCodeRequest(const QString &emailAddress, const QHostAddress &peer)
{
    const qint64 currentTime = now();
    // Lower-cased so that spellings of an address differing only in case share one allowance.
    RequestWindow &recipient = m_requestsByRecipientAddress.obtain(emailAddress.toLower());
    if (!admitIn(recipient, currentTime, RecipientAddressWindowMillis, MaxCodesPerRecipientAddress))
        return false;
    const PeerKey peerKey(peer);
    if (!peerKey.isNull()) {
        RequestWindow &fromPeer = m_requestsByPeer.obtain(peerKey);
        if (!admitIn(fromPeer, currentTime, PeerWindowMillis, MaxCodesPerPeer))
            return false;
        ++fromPeer.count;
    }
    // Both counts rise only once both limits have admitted the request, so a refusal uses up
    // neither.
    ++recipient.count;
    return true;
}

void EmailAddressVerificationDataPool::setClock(const std::function<qint64()> &clock)
{
    m_clock = clock;
}

void EmailAddressVerificationDataPool::setCodeLifetimeMillis(qint64 codeLifetimeMillis)
{
    m_codeLifetimeMillis = codeLifetimeMillis;
}

void EmailAddressVerificationDataPool::setSweepIntervalMillis(int sweepIntervalMillis)
{
    m_sweepTimer->start(sweepIntervalMillis);
}

void EmailAddressVerificationDataPool::service()
{
    const qint64 currentTime = now();
    // Stopping at the first live entry is enough, as entries lie in creation order and share one
    // lifetime.
    while (!m_entries.empty() && isExpired(m_entries.front(), currentTime))
        remove(m_entries.begin());
}

void EmailAddressVerificationDataPool::remove(Entries::iterator entry)
{
    // The index keys are read from the entry, so it must be erased last.
    m_entriesByUserName.remove(entry->userName());
    m_entriesByEmailAddress.remove(entry->emailAddress());
    m_entries.erase(entry);
}

qint64 EmailAddressVerificationDataPool::now() const
{
    return m_clock();
}

bool EmailAddressVerificationDataPool::isExpired(const EmailAddressVerificationData &entry, qint64 now) const
{
    // The last millisecond still counts: created at 1000 with a lifetime of 500, a code is live at
    // 1500 and expired at 1501.
    return entry.createdUtcMillis() + m_codeLifetimeMillis < now;
}

} // namespace network_message_processor_impl
