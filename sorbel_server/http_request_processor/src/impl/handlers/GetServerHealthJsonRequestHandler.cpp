/*
 * Answers with the figures of one health sample as a flat JSON object. The request carries nothing
 * but its own id, and handleResponse() puts each value under a fixed key without converting it, so
 * the units of the sample are those of the answer. The keys do not name the units; a client has to
 * know them.
 */
#include "impl/handlers/GetServerHealthJsonRequestHandler.h"

#include "diagnostics/ServerHealthRequest.h"
#include "diagnostics/ServerHealthResponse.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"

#include <QJsonObject>

namespace http_request_processor_impl {

const HttpRoute &GetServerHealthJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/server-health$"));
    return route;
}

// Nothing is read from the HTTP request, so there is no bad input to refuse and the reply is left
// alone.
client_server_protocol::Request *GetServerHealthJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *, JsonResponse &)
{
    return new client_server_protocol::ServerHealthRequest(client_server_protocol::Request::nextRequestId());
}

void GetServerHealthJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const auto &healthResponse = static_cast<const client_server_protocol::ServerHealthResponse &>(response);
    const SorbelServerHealth &health = healthResponse.sorbelServerHealth();
    QJsonObject body;
    // Uptime and timestamp are both in milliseconds: an uptime of one hour is 3600000.
    body.insert(QStringLiteral("uptime"), health.serverUptimeInMillis());
    body.insert(QStringLiteral("timestamp"), health.samplingTimestampInMillis());
    // The disk and memory figures are in bytes.
    body.insert(QStringLiteral("totalDiskSpace"), health.totalDiskSpaceInBytes());
    body.insert(QStringLiteral("diskSpaceUsedByDatabase"), health.diskSpaceUsedByDatabaseInBytes());
    body.insert(QStringLiteral("diskSpaceUsedByAttachments"), health.diskSpaceUsedByAttachmentsInBytes());
    body.insert(QStringLiteral("totalRam"), health.totalRamInBytes());
    body.insert(QStringLiteral("freeRam"), health.freeRamInBytes());
    body.insert(QStringLiteral("ramUsedByCurrentProcess"), health.ramUsedByCurrentProcessInBytes());
    // The CPU figures are in percent, so a half is 50 and not 0.5.
    body.insert(QStringLiteral("totalCpuUsage"), health.totalCpuUsageInPercents());
    body.insert(QStringLiteral("cpuUsageByCurrentProcess"), health.cpuUsageByCurrentProcessInPercents());
    body.insert(QStringLiteral("cpuUsageByMainThread"), health.cpuUsageByMainThreadInPercents());
    // The version and the protocol range come from the response itself, not from the sample.
    body.insert(QStringLiteral("serverVersion"), healthResponse.sorbelServerVersion());
    body.insert(QStringLiteral("minProtocolVersion"), healthResponse.sorbelServerMinProtocolVersion());
    body.insert(QStringLiteral("maxProtocolVersion"), healthResponse.sorbelServerMaxProtocolVersion());
    JsonResponse(body).send(context->response());
}

} // namespace http_request_processor_impl
