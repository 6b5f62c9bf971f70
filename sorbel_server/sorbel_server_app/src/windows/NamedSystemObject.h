#pragma once

#include <QByteArray>

// A named object of the operating system that the process holds for its whole life, so that
// other programs (an installer, a monitoring script) can tell that a server runs: a socket
// bound to the name in the abstract namespace of local sockets. The name is released by the
// system when the process ends, however it ends. Several servers may run at once: a name
// that another process already holds is simply not taken again.
class NamedSystemObject
{
public:
    // Creates the object on the first call and keeps it open until the process ends; later
    // calls change nothing. Returns whether this process holds the name of the first call.
    static bool hold(const QByteArray &name);

    // Whether any process holds the name.
    static bool isHeld(const QByteArray &name);
};
