#pragma once

#include <QByteArray>
#include <QString>

// The service manager's notification socket: state lines such as "READY=1" sent as one
// datagram each to the socket named by the NOTIFY_SOCKET environment variable (a path, or an
// abstract name after "@").
class SystemdNotifier
{
public:
    // Not open: every send fails.
    SystemdNotifier() = default;
    ~SystemdNotifier();

    SystemdNotifier(const SystemdNotifier &) = delete;
    SystemdNotifier &operator=(const SystemdNotifier &) = delete;

    // Whether the process was started with a notification socket.
    static bool isAvailable();

    // Opens a socket for the address of NOTIFY_SOCKET. False with the reason when the
    // variable is missing or malformed, or the socket cannot be created.
    bool open(QString *errorText);
    bool isOpen() const { return m_descriptor >= 0; }

    // Sends the newline-separated assignments as one datagram.
    bool send(const QByteArray &state) const;

private:
    int m_descriptor = -1;
    QByteArray m_address;
};
