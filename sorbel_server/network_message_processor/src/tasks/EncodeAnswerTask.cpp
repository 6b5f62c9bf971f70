#include "tasks/EncodeAnswerTask.h"

#include <utility>

namespace network_message_processor_impl {

EncodeAnswerTask::EncodeAnswerTask(Build build)
    : m_build(std::move(build))
{
    setAutoDelete(true);
}

void EncodeAnswerTask::run()
{
    TcpOutgoingMessagePointer answer;
    {
        // What the build read for the answer goes with it, before the answer is handed on.
        const Build build = std::exchange(m_build, {});
        answer = build();
    }
    emit done(answer);
}

} // namespace network_message_processor_impl
