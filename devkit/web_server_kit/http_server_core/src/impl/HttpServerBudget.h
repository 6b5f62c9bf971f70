#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace http_server_core_impl {

// What all connections of one server may make it hold at once: request bodies in memory and
// uploaded parts on disk. Bodies are charged with the bytes they hold, as those arrive (never
// with a declared length), and give them back when their request goes. One peer (its
// PeerKey text: an IPv4 address, an IPv6 /64 prefix), and one account (a user, once the application has named
// it), may hold at most a share of each limit, so that no single member or address can take what others need.
class HttpServerBudget : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Memory, Spool };
    // The share of a limit that one address or one account may hold: a quarter.
    static constexpr int ShareDivisor = 4;

    HttpServerBudget(qint64 memoryLimit, qint64 spoolLimit);

    void setLimits(qint64 memoryLimit, qint64 spoolLimit);
    qint64 limit(Kind kind) const;
    qint64 shareLimit(Kind kind) const;
    qint64 inUse(Kind kind) const;
    qint64 inUseBy(Kind kind, const QString &holder) const;
    // The most that the peer (PeerKey::toString) and the account, when not empty, may be
    // charged now.
    qint64 available(Kind kind, const QString &peer, const QString &account) const;
    // Charges the amount when all of it fits; false leaves everything unchanged.
    bool tryCharge(Kind kind, qint64 amount, const QString &peer, const QString &account);
    void discharge(Kind kind, qint64 amount, const QString &peer, const QString &account);

signals:
    // Something was given back: a reader waiting for memory may try again.
    void released();

private:
    void add(Kind kind, const QString &holder, qint64 amount);

    qint64 m_limits[2];
    qint64 m_inUse[2] = {0, 0};
    // Per peer address ("peer:" + address) and per account ("account:" + name).
    QHash<QString, qint64> m_inUseByHolder[2];
};

// What one request's body holds of a budget, charged as its bytes arrive and given back when
// this object goes (it is a child of the request).
class HttpBudgetCharge : public QObject
{
    Q_OBJECT

public:
    HttpBudgetCharge(const std::shared_ptr<HttpServerBudget> &budget, HttpServerBudget::Kind kind,
        const QString &peer, QObject *parent);
    ~HttpBudgetCharge() override;

    // The account whose share the body counts against too; only before the first charge.
    void setAccount(const QString &account);
    qint64 charged() const { return m_charged; }
    qint64 available() const;
    // Charges the amount when it fits; false (and waiting() true) when it does not.
    bool charge(qint64 amount);
    // Gives back what was charged beyond the bytes the body holds.
    void settle(qint64 held);
    // Set while the body waits for a charge that did not fit.
    bool isWaiting() const { return m_isWaiting; }
    void setWaiting(bool waiting) { m_isWaiting = waiting; }

private:
    std::shared_ptr<HttpServerBudget> m_budget;
    HttpServerBudget::Kind m_kind;
    QString m_peer;
    QString m_account;
    qint64 m_charged = 0;
    bool m_isWaiting = false;
};

} // namespace http_server_core_impl
