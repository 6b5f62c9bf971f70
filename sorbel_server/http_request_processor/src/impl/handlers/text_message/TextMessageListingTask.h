#pragma once

#include "impl/handlers/text_message/TextMessageListingBody.h"

#include <QByteArray>
#include <QObject>
#include <QRunnable>

namespace http_request_processor_impl {

// Builds one listing page's document on a thread of the global pool, from its own copies
// only. The pool deletes the task after run; the document goes with done to whoever is
// connected (queued to the main thread).
class TextMessageListingTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    TextMessageListingTask(const TextMessageListingBody &body, TextMessageListingBody::Direction direction);

    void run() override;

signals:
    void done(const QByteArray &document);

private:
    const TextMessageListingBody m_body;
    const TextMessageListingBody::Direction m_direction;
};

} // namespace http_request_processor_impl
