#pragma once

#include "SorbelAudioFrame.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a SorbelAudioFrame inside a message argument; a null frame is zero bytes.
// The reader logs nothing: a malformed frame only makes it return false.
class SorbelAudioFrameSerializer
{
public:
    static QByteArray toByteArray(const SorbelAudioFrame &frame);
    // True and the frame in *out on success; false on malformed bytes, *out unchanged.
    static bool fromByteArray(const QByteArray &bytes, SorbelAudioFrame *out);
};

} // namespace client_server_protocol_impl
