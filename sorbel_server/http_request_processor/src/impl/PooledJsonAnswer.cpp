#include "impl/PooledJsonAnswer.h"

#include "HttpResponse.h"
#include "concurrency/ThreadPriority.h"
#include "impl/JsonDocumentTask.h"
#include "impl/JsonResponse.h"

#include <QThreadPool>

#include <utility>

namespace http_request_processor_impl {

void PooledJsonAnswer::send(HttpResponse *response, qint64 worstCaseBytes, std::function<QByteArray()> build)
{
    if (response == nullptr)
        return;
    if (worstCaseBytes <= InlineBytes) {
        JsonResponse::sendDocument(response, 200, build());
        return;
    }
    // Counted at its worst case while it is built.
    response->setBodyReservation(worstCaseBytes);
    auto *task = new JsonDocumentTask(std::move(build));
    // Queued to the main thread; dropped with the response when its connection goes first.
    QObject::connect(task, &JsonDocumentTask::done, response,
        [response](const QByteArray &document) { JsonResponse::sendDocument(response, 200, document); });
    ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
}

} // namespace http_request_processor_impl
