/*
 * Holds the element layout of one intercom summary in a single place, so that messages embedding
 * it agree on the format. append and read mirror each other element by element.
 */
#include "user_intercom/UserIntercomSummaryArgs.h"

#include "impl/EntityIdArgs.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

void UserIntercomSummaryArgs::append(const UserIntercomSummary &summary, ArgList *args)
{
    args->appendInt64(summary.userId());
    args->appendInt64List(summary.roomIdsToReceiveAudioFrom().values());
    args->appendInt64List(summary.roomIdsToStreamAudioTo().values());
    args->appendInt64List(summary.roomIdsToReceiveCameraFrom().values());
    args->appendInt64List(summary.roomIdsToStreamCameraTo().values());
}

UserIntercomSummary UserIntercomSummaryArgs::read(ArgReader &reader)
{
    // The reader may stand anywhere in a longer list, and a successful read leaves it just behind
    // this summary, ready for the next. The four sets have the same type, so a changed order would
    // go unnoticed by the compiler.
    const qint64 userId = reader.readInt64();
    const FlatSet<qint64> roomIdsToReceiveAudioFrom = EntityIdArgs::readIdSet(reader);
    const FlatSet<qint64> roomIdsToStreamAudioTo = EntityIdArgs::readIdSet(reader);
    const FlatSet<qint64> roomIdsToReceiveCameraFrom = EntityIdArgs::readIdSet(reader);
    const FlatSet<qint64> roomIdsToStreamCameraTo = EntityIdArgs::readIdSet(reader);
    if (reader.hasError()) {
        return UserIntercomSummary();
    }
    return UserIntercomSummary(userId, roomIdsToReceiveAudioFrom, roomIdsToStreamAudioTo,
        roomIdsToReceiveCameraFrom, roomIdsToStreamCameraTo);
}

} // namespace client_server_protocol_impl
