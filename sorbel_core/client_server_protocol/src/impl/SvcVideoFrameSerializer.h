#pragma once

#include "SvcVideoFrame.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a SvcVideoFrame inside a message argument; a null frame is zero bytes.
// The reader logs nothing: a malformed frame only makes it return false.
class SvcVideoFrameSerializer
{
public:
    static QByteArray toByteArray(const SvcVideoFrame &frame);
    // True and the frame in *out on success; false on malformed bytes, *out unchanged.
    static bool fromByteArray(const QByteArray &bytes, SvcVideoFrame *out);
};

} // namespace client_server_protocol_impl
