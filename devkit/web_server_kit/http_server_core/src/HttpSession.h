#pragma once

#include <QByteArray>
#include <QObject>

// A cookie session of the HTTP kit: an unpredictable id and the time of its last lookup.
// The application derives its own sessions to keep what it needs across requests.
class HttpSession : public QObject
{
    Q_OBJECT

public:
    // The id: 40 lower-case hexadecimal digits of 20 bytes from the system's
    // cryptographic generator. The last-access time starts at now.
    explicit HttpSession(QObject *parent = nullptr);
    ~HttpSession() override;

    const QByteArray &id() const { return m_id; }
    // UTC milliseconds since the epoch.
    qint64 lastAccessTime() const { return m_lastAccessTime; }
    void touch();
    void setLastAccessTime(qint64 time) { m_lastAccessTime = time; }

signals:
    // Emitted by the destructor, before anything is torn down.
    void isAboutToBeDestroyed(HttpSession *session);

private:
    QByteArray m_id;
    qint64 m_lastAccessTime;
};
