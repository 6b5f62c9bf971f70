#include "impl/handlers/text_message/TextMessageListingTask.h"

namespace http_request_processor_impl {

TextMessageListingTask::TextMessageListingTask(
    const TextMessageListingBody &body, TextMessageListingBody::Direction direction)
    : m_body(body)
    , m_direction(direction)
{
    setAutoDelete(true);
}

// Uses the default byte bound of build and passes on the document alone; the page's message count
// is dropped.
void TextMessageListingTask::run()
{
    emit done(m_body.build(m_direction).document);
}

} // namespace http_request_processor_impl
