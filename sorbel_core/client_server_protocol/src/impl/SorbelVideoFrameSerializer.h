#pragma once

#include "SorbelVideoFrame.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a SorbelVideoFrame inside a message argument; a null frame is zero bytes.
// The reader logs nothing: a malformed frame only makes it return false.
class SorbelVideoFrameSerializer
{
public:
    static QByteArray toByteArray(const SorbelVideoFrame &frame);
    // True and the frame in *out on success; false on malformed bytes, *out unchanged.
    static bool fromByteArray(const QByteArray &bytes, SorbelVideoFrame *out);
};

} // namespace client_server_protocol_impl
