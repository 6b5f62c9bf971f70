#pragma once

#include <QtGlobal>

namespace test_support {

// A loopback port for a test that must name a port before something binds it: another process
// started with it, or a peer that must find nothing there. The port is free for TCP and UDP when
// chosen and lies below the kernel's range of ephemeral ports, which every bind to port 0 and
// every outgoing connection of the other tests running beside this one draw from; a port from
// that range may be taken by any of them in the meantime. Returns 0 when no port is found.
quint16 loopbackPortOutsideEphemeralRange();

} // namespace test_support
