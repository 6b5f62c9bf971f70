#pragma once

#include "TcpOutgoingMessage.h"

#include <QObject>
#include <QRunnable>

#include <functional>

namespace network_message_processor_impl {

// Builds and encodes one answer on a thread of the global pool from what was read for it
// (implicitly shared copies, captured by the build): what goes with done is the encoded answer
// alone, its only copy; the build and all it captured are gone by then. The pool deletes the
// task after run; done is queued to whoever is connected.
class EncodeAnswerTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    using Build = std::function<TcpOutgoingMessagePointer()>;

    explicit EncodeAnswerTask(Build build);

    void run() override;

signals:
    void done(const TcpOutgoingMessagePointer &answer);

private:
    Build m_build;
};

} // namespace network_message_processor_impl
