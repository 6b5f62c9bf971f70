#include "HttpServerBudget.h"

namespace http_server_core_impl {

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

qint64 HttpServerBudget::inUse(Kind kind) const
{
    return m_inUse[int(kind)];
}

bool HttpServerBudget::tryReserve(Kind kind, qint64 amount)
{
    if (amount < 0 || amount > m_limits[int(kind)] - m_inUse[int(kind)]) {
        return false;
    }
    m_inUse[int(kind)] += amount;
    return true;
}

void HttpServerBudget::release(Kind kind, qint64 amount)
{
    m_inUse[int(kind)] = qMax<qint64>(0, m_inUse[int(kind)] - amount);
    emit released();
}

HttpBudgetReservation::HttpBudgetReservation(const std::shared_ptr<HttpServerBudget> &budget,
    HttpServerBudget::Kind kind, qint64 amount, QObject *parent)
    : QObject(parent)
    , m_budget(budget)
    , m_kind(kind)
    , m_amount(amount)
{ }

HttpBudgetReservation::~HttpBudgetReservation()
{
    m_budget->release(m_kind, m_amount);
}

} // namespace http_server_core_impl
