#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Creates the attachment record of a file that belongs to a text message. Arguments: [Int32
// request id, Int64 room id, Int64 text message id (-1: the sender's newest text message
// in the room), String file name, Int64 file size]; all required. Answered by
// CreateAttachmentResponse, which carries a null attachment when nothing was created.
class CreateAttachmentRequest : public Request
{
public:
    CreateAttachmentRequest();
    CreateAttachmentRequest(
        qint32 requestId, qint64 roomId, qint64 textMessageId, const QString &fileName, qint64 fileSize);
    CreateAttachmentRequest(const CreateAttachmentRequest &other) = default;

    static CreateAttachmentRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 textMessageId() const { return m_textMessageId; }
    const QString &fileName() const { return m_fileName; }
    qint64 fileSize() const { return m_fileSize; }

private:
    qint64 m_roomId = 0;
    qint64 m_textMessageId = 0;
    QString m_fileName;
    qint64 m_fileSize = 0;
};

} // namespace client_server_protocol
