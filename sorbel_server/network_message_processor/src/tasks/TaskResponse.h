#pragma once

#include <memory>

namespace network_message_processor_impl {

// A response made on a pool thread on its way to its handler's thread in a queued signal. The
// handler takes it; when it never does (the handler went first, and the queued call with it),
// the response is deleted with the last copy of the call instead of being lost.
template<typename T> class TaskResponse
{
public:
    TaskResponse() = default;
    explicit TaskResponse(std::unique_ptr<T> response)
        : m_response(std::make_shared<std::unique_ptr<T>>(std::move(response)))
    { }

    // The response for its new owner, once; null after that.
    T *take() const { return m_response != nullptr ? m_response->release() : nullptr; }

private:
    std::shared_ptr<std::unique_ptr<T>> m_response;
};

} // namespace network_message_processor_impl
