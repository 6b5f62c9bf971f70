#include "test_support/TlsTestListener.h"

#include <QSslServer>

namespace test_support {

void keepSlowHandshakes(QSslServer *listener)
{
    listener->setHandshakeTimeout(600000);
}

} // namespace test_support
