#include "handlers/registration/EmailAddressVerificationDataPool.h"

#include "prime/RandomUtil.h"

#include <QDateTime>
#include <QTimer>

namespace network_message_processor_impl {

namespace {

const QString PoolObjectName
    = QStringLiteral("network_message_processor_impl::EmailAddressVerificationDataPool::instance");

constexpr qint64 PeerAddressWindowMillis = 3600000;

} // namespace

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
    m_entries.removeIf([&](const EmailAddressVerificationData &entry) {
        return entry.userName() == userName || entry.emailAddress() == emailAddress;
    });
    const EmailAddressVerificationData entry(
        userName, emailAddress, QString::fromLatin1(RandomUtil::randomBytes(8).toHex().toUpper()), now());
    m_entries.append(entry);
    return entry;
}

EmailAddressVerificationData EmailAddressVerificationDataPool::find(const QString &userName) const
{
    const qint64 currentTime = now();
    for (const EmailAddressVerificationData &entry : m_entries) {
        if (entry.userName() == userName)
            return isExpired(entry, currentTime) ? EmailAddressVerificationData() : entry;
    }
    return EmailAddressVerificationData();
}

bool EmailAddressVerificationDataPool::admitCodeRequest(
    const QString &emailAddress, const QString &peerAddress)
{
    const qint64 currentTime = now();
    const QString addressKey = emailAddress.toLower();
    const auto last = m_lastRequestByEmailAddress.constFind(addressKey);
    if (last != m_lastRequestByEmailAddress.cend() && currentTime - last.value() < SameAddressIntervalMillis)
        return false;
    QList<qint64> &peerTimes = m_requestTimesByPeerAddress[peerAddress];
    peerTimes.removeIf([currentTime](qint64 time) { return currentTime - time >= PeerAddressWindowMillis; });
    if (peerTimes.size() >= MaxCodesPerPeerAddressPerHour)
        return false;
    peerTimes.append(currentTime);
    m_lastRequestByEmailAddress.insert(addressKey, currentTime);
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
    m_entries.removeIf(
        [&](const EmailAddressVerificationData &entry) { return isExpired(entry, currentTime); });
    m_lastRequestByEmailAddress.removeIf([currentTime](const QHash<QString, qint64>::iterator &it) {
        return currentTime - it.value() >= SameAddressIntervalMillis;
    });
    for (auto it = m_requestTimesByPeerAddress.begin(); it != m_requestTimesByPeerAddress.end();) {
        it.value().removeIf(
            [currentTime](qint64 time) { return currentTime - time >= PeerAddressWindowMillis; });
        it = it.value().isEmpty() ? m_requestTimesByPeerAddress.erase(it) : std::next(it);
    }
}

qint64 EmailAddressVerificationDataPool::now() const
{
    return m_clock();
}

bool EmailAddressVerificationDataPool::isExpired(const EmailAddressVerificationData &entry, qint64 now) const
{
    return entry.createdUtcMillis() + m_codeLifetimeMillis < now;
}

} // namespace network_message_processor_impl
