#include "HttpServerBudget.h"

namespace http_server_core_impl {

namespace {

QString httpBudgetPeerKey(const QString &peer)
{
    return QStringLiteral("peer:") + peer;
}

QString httpBudgetAccountKey(const QString &account)
{
    return QStringLiteral("account:") + account;
}

} // namespace

HttpServerBudget::HttpServerBudget(qint64 memoryLimit, qint64 spoolLimit)
    : m_limits {memoryLimit, spoolLimit}
{ }

void HttpServerBudget::setLimits(qint64 memoryLimit, qint64 spoolLimit)
{
    m_limits[int(Kind::Memory)] = memoryLimit;
    m_limits[int(Kind::Spool)] = spoolLimit;
}

qint64 HttpServerBudget::limit(Kind kind) const
{
    return m_limits[int(kind)];
}

qint64 HttpServerBudget::shareLimit(Kind kind) const
{
    return m_limits[int(kind)] / ShareDivisor;
}

qint64 HttpServerBudget::inUse(Kind kind) const
{
    return m_inUse[int(kind)];
}

qint64 HttpServerBudget::inUseBy(Kind kind, const QString &holder) const
{
    return m_inUseByHolder[int(kind)].value(holder);
}

qint64 HttpServerBudget::available(Kind kind, const QString &peer, const QString &account) const
{
    const int index = int(kind);
    qint64 left = m_limits[index] - m_inUse[index];
    left = qMin(left, shareLimit(kind) - m_inUseByHolder[index].value(httpBudgetPeerKey(peer)));
    if (!account.isEmpty()) {
        left = qMin(left, shareLimit(kind) - m_inUseByHolder[index].value(httpBudgetAccountKey(account)));
    }
    return qMax<qint64>(0, left);
}

bool HttpServerBudget::tryCharge(Kind kind, qint64 amount, const QString &peer, const QString &account)
{
    if (amount < 0 || amount > available(kind, peer, account)) {
        return false;
    }
    m_inUse[int(kind)] += amount;
    add(kind, httpBudgetPeerKey(peer), amount);
    if (!account.isEmpty()) {
        add(kind, httpBudgetAccountKey(account), amount);
    }
    return true;
}

void HttpServerBudget::discharge(Kind kind, qint64 amount, const QString &peer, const QString &account)
{
    if (amount <= 0) {
        return;
    }
    m_inUse[int(kind)] = qMax<qint64>(0, m_inUse[int(kind)] - amount);
    add(kind, httpBudgetPeerKey(peer), -amount);
    if (!account.isEmpty()) {
        add(kind, httpBudgetAccountKey(account), -amount);
    }
    emit released();
}

void HttpServerBudget::add(Kind kind, const QString &holder, qint64 amount)
{
    QHash<QString, qint64> &holders = m_inUseByHolder[int(kind)];
    const qint64 total = holders.value(holder) + amount;
    if (total <= 0) {
        holders.remove(holder);
    } else {
        holders.insert(holder, total);
    }
}

HttpBudgetCharge::HttpBudgetCharge(const std::shared_ptr<HttpServerBudget> &budget,
    HttpServerBudget::Kind kind, const QString &peer, QObject *parent)
    : QObject(parent)
    , m_budget(budget)
    , m_kind(kind)
    , m_peer(peer)
{ }

HttpBudgetCharge::~HttpBudgetCharge()
{
    m_budget->discharge(m_kind, m_charged, m_peer, m_account);
}

void HttpBudgetCharge::setAccount(const QString &account)
{
    if (m_charged == 0) {
        m_account = account;
    }
}

qint64 HttpBudgetCharge::available() const
{
    return m_budget->available(m_kind, m_peer, m_account);
}

bool HttpBudgetCharge::charge(qint64 amount)
{
    if (!m_budget->tryCharge(m_kind, amount, m_peer, m_account)) {
        m_isWaiting = true;
        return false;
    }
    m_charged += amount;
    m_isWaiting = false;
    return true;
}

void HttpBudgetCharge::settle(qint64 held)
{
    const qint64 excess = m_charged - qMax<qint64>(0, held);
    if (excess > 0) {
        m_charged -= excess;
        m_budget->discharge(m_kind, excess, m_peer, m_account);
    }
}

} // namespace http_server_core_impl
