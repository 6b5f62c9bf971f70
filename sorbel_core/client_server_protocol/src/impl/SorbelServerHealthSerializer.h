#pragma once

#include "SorbelServerHealth.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of the server's health sample inside the health response. Unlike the
// entities, a null sample is written with its default measurements; zero bytes still read
// back as the null sample.
class SorbelServerHealthSerializer
{
public:
    static QByteArray toByteArray(const SorbelServerHealth &health);
    // True and the sample in *out on success; false on malformed bytes (nothing logged),
    // *out unchanged. The free disk space, added last, is -1 when absent.
    static bool fromByteArray(const QByteArray &bytes, SorbelServerHealth *out);
};

} // namespace client_server_protocol_impl
