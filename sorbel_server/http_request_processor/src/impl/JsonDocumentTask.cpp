#include "impl/JsonDocumentTask.h"

#include <utility>

namespace http_request_processor_impl {

JsonDocumentTask::JsonDocumentTask(std::function<QByteArray()> build)
    : m_build(std::move(build))
{
    setAutoDelete(true);
}

void JsonDocumentTask::run()
{
    const QByteArray document = m_build();
    // The copies go here, on the pool's thread, not with the task's deletion.
    m_build = nullptr;
    emit done(document);
}

} // namespace http_request_processor_impl
