#include "core/RefusedRequestAnswer.h"

#include "ServerErrorEvent.h"
#include "core/Request.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "impl/EntityIdArgs.h"
#include "impl/MessageClassTable.h"
#include "serialization/ArgList.h"
#include "serialization/ArgType.h"

#include <QtEndian>

#include <memory>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;
using client_server_protocol_impl::MessageClassTable;

namespace {

// A request of any type with a given id, for the factory, which reads only those two.
class RefusedRequestProbe : public Request
{
public:
    RefusedRequestProbe(NetworkMessageType type, qint32 requestId)
        : Request(type, requestId)
    { }

    ArgList toArgs() const override { return ArgList(); }
    QString toString() const override { return Request::toString(); }
};

// The tag byte and the four bytes of an Int32 element.
constexpr qsizetype Int32ElementSize = 5;

} // namespace

QSharedPointer<const NetworkMessage> RefusedRequestAnswer::forUndecodable(
    const NetworkMessage::Unpacked &unpacked)
{
    const auto *entry = MessageClassTable::instance().entry(unpacked.m_type.value());
    if (entry == nullptr || entry->createNull == nullptr) {
        return {};
    }
    const std::unique_ptr<NetworkMessage> probe(entry->createNull());
    qint32 requestId = 0;
    if (!probe->isRequest() || !readRequestId(unpacked.m_argsBytes, &requestId)) {
        return {};
    }
    const ResponseError error(reasonFor(unpacked));
    const QSharedPointer<Response> response = errorResponse(unpacked.m_type, requestId, error);
    if (!response.isNull()) {
        return response;
    }
    return QSharedPointer<const NetworkMessage>(new ServerErrorEvent(error.errorText()));
}

QString RefusedRequestAnswer::reasonFor(const NetworkMessage::Unpacked &unpacked)
{
    ArgList args;
    if (ArgList::fromByteArray(unpacked.m_argsBytes, &args, NetworkMessage::MaxArgCount)) {
        for (qsizetype i = 0; i < args.size(); ++i) {
            if (args.typeAt(i) == ArgType::Int64List && args.valueCountAt(i) > EntityIdArgs::MaxIdCount) {
                return QStringLiteral("Too many ids: %1 (at most %2)")
                    .arg(args.valueCountAt(i))
                    .arg(EntityIdArgs::MaxIdCount);
            }
        }
    }
    return QStringLiteral("Cannot read ") + unpacked.m_type.name();
}

QSharedPointer<Response> RefusedRequestAnswer::errorResponse(
    NetworkMessageType requestType, qint32 requestId, const ResponseError &error)
{
    QSharedPointer<Response> response
        = NetworkMessage::createErrorResponse(RefusedRequestProbe(requestType, requestId), error);
    if (!response.isNull()) {
        return response;
    }
    // Without a row in the factory: the class that answers the type (the next code), built from
    // its null form's arguments with the request id in front and the error where its arguments
    // carry one: second (the standard form), or last (a form that carries one only for a refusal).
    const auto *entry = MessageClassTable::instance().entry(requestType.value() + 1);
    if (entry == nullptr || entry->createNull == nullptr || entry->decode == nullptr) {
        return {};
    }
    const std::unique_ptr<NetworkMessage> nullResponse(entry->createNull());
    ArgList fields = nullResponse->toArgs();
    if (!nullResponse->isResponse() || !fields.removeAt(0)) {
        return {};
    }
    const auto decodeWith = [&](const ArgList &args) -> QSharedPointer<Response> {
        ArgList withId;
        withId.appendInt32(requestId);
        ArgList decodable;
        if (!ArgList::fromByteArray(withId.toByteArray() + args.toByteArray(), &decodable)) {
            return {};
        }
        const QSharedPointer<Response> decoded(static_cast<Response *>(entry->decode(decodable)));
        // A layout the class reads otherwise gives another error, or none.
        if (decoded.isNull() || decoded->requestId() != requestId || decoded->error() != error) {
            return {};
        }
        return decoded;
    };
    ArgList errorSlot;
    errorSlot.appendByteArray(error.toByteArray());
    // Last first: a class of the standard form ignores an element after its own, while the error
    // put second into a class that reads a field there may not parse (and would be logged).
    ArgList trailing;
    if (ArgList::fromByteArray(fields.toByteArray() + errorSlot.toByteArray(), &trailing)) {
        response = decodeWith(trailing);
        if (!response.isNull()) {
            return response;
        }
    }
    ArgList ownFields = fields;
    ArgList standard;
    if (ownFields.typeAt(0) == ArgType::ByteArray && ownFields.removeAt(0)
        && ArgList::fromByteArray(errorSlot.toByteArray() + ownFields.toByteArray(), &standard)) {
        return decodeWith(standard);
    }
    return {};
}

bool RefusedRequestAnswer::readRequestId(const QByteArray &argsBytes, qint32 *out)
{
    if (argsBytes.size() < Int32ElementSize || static_cast<qint8>(argsBytes.at(0)) != ArgType::Int32) {
        return false;
    }
    *out = qFromLittleEndian<qint32>(argsBytes.constData() + 1);
    return true;
}

} // namespace client_server_protocol
