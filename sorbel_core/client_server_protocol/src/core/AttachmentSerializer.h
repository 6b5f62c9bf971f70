#pragma once

#include "Attachment.h"
#include "AttachmentSet.h"

#include <QByteArray>

namespace client_server_protocol {

// The byte forms of an attachment and of an attachment set inside message arguments; a
// null attachment is zero bytes. Readers return false (after one Critical line) on
// malformed bytes and leave *out unchanged.
class AttachmentSerializer
{
public:
    static QByteArray toByteArray(const Attachment &attachment);
    static bool fromByteArray(const QByteArray &bytes, Attachment *out);

    static QByteArray toByteArray(const AttachmentSet &attachments);
    static bool fromByteArray(const QByteArray &bytes, AttachmentSet *out);
};

} // namespace client_server_protocol
