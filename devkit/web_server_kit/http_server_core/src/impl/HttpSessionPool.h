#pragma once

#include "HttpServerLimits.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <list>

class HttpSession;

namespace http_server_core_impl {

// The server's cookie sessions by id. A session not looked up for the idle time-out is
// gone; beyond the session cap the least recently used one is dropped.
class HttpSessionPool : public QObject
{
    Q_OBJECT

public:
    HttpSessionPool(const HttpServerLimits &limits, const std::function<qint64()> &clock, QObject *parent);
    ~HttpSessionPool() override;

    void setLimits(const HttpServerLimits &limits);
    // The live session of that id, touched; none when absent or expired.
    HttpSession *find(const QByteArray &id);
    // Takes the session as a child.
    void add(HttpSession *session);
    int size() const { return int(m_sessions.size()); }

public slots:
    // Deletes every expired session.
    void service();
    void onHttpSessionIsAboutToBeDestroyed(HttpSession *session);

private:
    struct Entry
    {
        HttpSession *session = nullptr;
        std::list<QByteArray>::iterator position;
    };

    bool isExpired(const HttpSession *session) const;
    void remove(const QByteArray &id);

    HttpServerLimits m_limits;
    std::function<qint64()> m_clock;
    QHash<QByteArray, Entry> m_sessions;
    // Ids from the least to the most recently used.
    std::list<QByteArray> m_order;
    QTimer m_timer;
};

} // namespace http_server_core_impl
