#pragma once

#include <QObject>

#include <memory>

namespace http_server_core_impl {

// What all connections of one server may make it hold at once: request bodies in memory and
// uploaded parts on disk. Reservations are made from a request's declared size before its
// body is read, and given back when the request goes.
class HttpServerBudget : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Memory, Spool };

    HttpServerBudget(qint64 memoryLimit, qint64 spoolLimit);

    void setLimits(qint64 memoryLimit, qint64 spoolLimit);
    qint64 limit(Kind kind) const;
    qint64 inUse(Kind kind) const;
    // Takes the amount when it fits into what is left; false leaves everything unchanged.
    bool tryReserve(Kind kind, qint64 amount);
    void release(Kind kind, qint64 amount);

signals:
    // Something was given back: a reader waiting for memory may try again.
    void released();

private:
    qint64 m_limits[2];
    qint64 m_inUse[2] = {0, 0};
};

// One reservation, given back when this object goes (it is made a child of the request).
class HttpBudgetReservation : public QObject
{
    Q_OBJECT

public:
    HttpBudgetReservation(const std::shared_ptr<HttpServerBudget> &budget, HttpServerBudget::Kind kind,
        qint64 amount, QObject *parent);
    ~HttpBudgetReservation() override;

private:
    std::shared_ptr<HttpServerBudget> m_budget;
    HttpServerBudget::Kind m_kind;
    qint64 m_amount;
};

} // namespace http_server_core_impl
