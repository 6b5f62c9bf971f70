/*
 * Turns the reader's signals into records a test can inspect: the order of events, the ready
 * requests and the number of errors. The constructor connects everything before any input is
 * processed by the event loop, and the destructor ends the reader first.
 */
#include "ReaderHarness.h"

#include "HttpRequest.h"
#include "HttpRequestBody.h"

ReaderHarness::ReaderHarness(QIODevice *device, const HttpServerLimits &limits)
    : m_reader(std::make_unique<http_server_core_impl::HttpRequestStreamReader>(device, limits, nullptr))
{
    connect(m_reader.get(), &http_server_core_impl::HttpRequestStreamReader::httpRequestHeadReady, this,
        [this](HttpRequest *request) {
            events << QStringLiteral("head");
            // Parenting happens at the head, not at ready, so a request whose body never completes
            // has an owner too.
            request->setParent(this);
            connect(request->body(), &HttpRequestBody::readyRead, this,
                [this] { events << QStringLiteral("body"); });
        });
    connect(m_reader.get(), &http_server_core_impl::HttpRequestStreamReader::httpRequestReady, this,
        [this](HttpRequest *request) {
            events << QStringLiteral("ready");
            requests << request;
        });
    connect(
        m_reader.get(), &http_server_core_impl::HttpRequestStreamReader::error, this, [this] { ++errors; });
}

ReaderHarness::~ReaderHarness()
{
    // The reader goes while the records its signals write to still exist; child requests follow
    // later, in QObject's destructor.
    m_reader.reset();
}

int ReaderHarness::completeRequests() const
{
    int count = 0;
    for (const auto &request : requests) {
        // The QPointer is null for a request deleted meanwhile; such a request is not counted.
        if (request && request->body() && request->body()->isComplete()) {
            ++count;
        }
    }
    return count;
}
