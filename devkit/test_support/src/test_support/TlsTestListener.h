#pragma once

class QSslServer;

namespace test_support {

// QSslServer drops a connection whose handshake has not ended within 5 s by default; on a
// loaded machine that can come after the client already counts itself encrypted, and what
// the client then writes goes nowhere. The listeners of tests wait for their handshakes as
// long as the tests themselves do.
void keepSlowHandshakes(QSslServer *listener);

} // namespace test_support
