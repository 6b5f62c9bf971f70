#pragma once

#include "TcpOutgoingMessage.h"
#include "handlers/history_sync/TextMessagesInRoomPage.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"

#include <QList>
#include <QObject>
#include <QRunnable>

namespace network_message_processor_impl {

// Builds the window page of a room or a discussion from the messages read for it (implicitly
// shared copies) and encodes it, on a thread of the global pool: what goes with done is the
// encoded answer alone, its only copy (the response object and the messages' copies are gone
// by then). The pool deletes the task after run; done is queued to whoever is connected.
class CreateTextMessagesInRoomPageTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    CreateTextMessagesInRoomPageTask(const client_server_protocol::TextMessagesInRoomRequest &request,
        QList<TextMessagesInRoomPage::Candidate> candidates);

    void run() override;

    // The page built from the candidates and encoded, on the calling thread.
    static TcpOutgoingMessagePointer encodedPage(
        const client_server_protocol::TextMessagesInRoomRequest &request,
        const QList<TextMessagesInRoomPage::Candidate> &candidates);

signals:
    void done(const TcpOutgoingMessagePointer &response);

private:
    const client_server_protocol::TextMessagesInRoomRequest m_request;
    QList<TextMessagesInRoomPage::Candidate> m_candidates;
};

} // namespace network_message_processor_impl
