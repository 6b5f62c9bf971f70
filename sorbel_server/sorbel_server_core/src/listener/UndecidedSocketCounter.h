#pragma once

#include <QHash>
#include <QHostAddress>

#include <memory>
#include <mutex>

// The sockets whose protocol is not known yet, in all and per peer address. Admitted on the
// listener's thread, released on whichever thread the detection ends.
class UndecidedSocketCounter
{
public:
    UndecidedSocketCounter(int maxInAll, int maxPerAddress);

    enum class Admission { Admitted, OverAllLimit, OverAddressLimit };
    Admission tryAdmit(const QHostAddress &peer);
    void release(const QHostAddress &peer);
    int count() const;

private:
    const int m_maxInAll;
    const int m_maxPerAddress;
    mutable std::mutex m_mutex;
    int m_count = 0;
    QHash<QHostAddress, int> m_perAddress;
};
