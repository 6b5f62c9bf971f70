/*
 * Flattens a list of intercom summaries into the message arguments and rebuilds it.
 * UserIntercomSummaryArgs handles the elements of one summary, while this code handles the request
 * id and the repetition. No count is sent, so the end of the arguments is what ends the list.
 */
#include "user_intercom/UserIntercomSummariesResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"
#include "user_intercom/UserIntercomSummaryArgs.h"

#include <QDebug>
#include <QStringList>

namespace client_server_protocol {

using client_server_protocol_impl::UserIntercomSummaryArgs;

UserIntercomSummariesResponse::UserIntercomSummariesResponse()
    : Response(NetworkMessageType::UserIntercomSummariesResponse)
{ }

// The base class gets a default ResponseError, as this form of the answer has no place for one in
// toArgs or fromArgs.
UserIntercomSummariesResponse::UserIntercomSummariesResponse(
    qint32 requestId, const QList<UserIntercomSummary> &userIntercomSummaries)
    : Response(NetworkMessageType::UserIntercomSummariesResponse, requestId, ResponseError())
    , m_userIntercomSummaries(userIntercomSummaries)
{ }

UserIntercomSummariesResponse UserIntercomSummariesResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // Each summary takes five elements of the list, so their number is bounded by what
    // was received.
    QList<UserIntercomSummary> userIntercomSummaries;
    // With 11 elements, the id is followed by two summaries of five. With 9, the second summary
    // finds only three elements, its read fails, and the first summary is discarded along with it
    // below.
    while (reader.hasNext()) {
        const UserIntercomSummary summary = UserIntercomSummaryArgs::read(reader);
        // A failed read returns a null summary, which must not enter the list.
        if (!reader.hasError()) {
            userIntercomSummaries.append(summary);
        }
    }
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return UserIntercomSummariesResponse();
    }
    return UserIntercomSummariesResponse(requestId, userIntercomSummaries);
}

ArgList UserIntercomSummariesResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Nothing may be appended after this loop, since fromArgs would take it for the start of
    // another summary.
    for (const UserIntercomSummary &summary : m_userIntercomSummaries) {
        UserIntercomSummaryArgs::append(summary, &args);
    }
    return args;
}

QString UserIntercomSummariesResponse::toString() const
{
    QStringList summaryTexts;
    summaryTexts.reserve(m_userIntercomSummaries.size());
    for (const UserIntercomSummary &summary : m_userIntercomSummaries) {
        summaryTexts.append(summary.toString());
    }
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserIntercomSummariesResponse::toString")),
        Response::toString());
    // An empty list is printed as {}.
    builder.add(QStringLiteral("m_userIntercomSummaries"),
        QLatin1Char('{') + summaryTexts.join(QStringLiteral(", ")) + QLatin1Char('}'));
    return builder.toString();
}

} // namespace client_server_protocol
