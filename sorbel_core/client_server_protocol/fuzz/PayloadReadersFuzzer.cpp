// libFuzzer entry point for the payload readers that message arguments are decoded with:
// the first byte picks a reader, the rest is its input. Whatever a reader accepts must be
// written, read back and written again to the same bytes. Byte forms are compared, not
// values: a value may hold a NaN (a health sample), which equals nothing, itself included.

#include "core/AttachmentSerializer.h"
#include "core/TextMessageSerializer.h"
#include "impl/NetworkMessageUtil.h"
#include "impl/OldSorbelAudioFrameSerializer.h"
#include "impl/RoomPictureSerializer.h"
#include "impl/RoomSerializer.h"
#include "impl/SorbelAudioFrameSerializer.h"
#include "impl/SorbelServerHealthSerializer.h"
#include "impl/SorbelVideoFrameSerializer.h"
#include "impl/SvcVideoFrameSerializer.h"
#include "impl/UserPictureSerializer.h"
#include "impl/UserSerializer.h"
#include "impl/UserSessionInfoSerializer.h"
#include "impl/UserToImportSerializer.h"

#include "FuzzDefaults.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

using namespace client_server_protocol;
using namespace client_server_protocol_impl;

namespace {

// Replaces Qt's default message handler for the whole process, so whatever is logged through
// qCritical and its siblings while inputs run is dropped instead of printed.
void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

// Traps instead of using assert, so the check also holds in builds with NDEBUG; libFuzzer reports
// the trap as a crash and keeps the input.
void check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// Rejected input simply ends the run. Accepted input need not equal what the writer produces from
// it, so the first written form, not the input, is the reference for the second.
template<typename Serializer, typename T> void roundTrip(const QByteArray &bytes)
{
    T value;
    if (!Serializer::fromByteArray(bytes, &value)) {
        return;
    }
    const QByteArray written = Serializer::toByteArray(value);
    T again;
    // A reader that refuses what its own writer produced stops here, before the bytes are
    // compared.
    check(Serializer::fromByteArray(written, &again));
    check(Serializer::toByteArray(again) == written);
}

} // namespace

// libFuzzer calls this once before the first input and passes argc and argv by pointer, so the
// argument list itself can be changed here.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    protocol_fuzz::addDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A static local is initialised on the first call and not again, so the handler is installed
    // once and not for each input.
    static const bool quiet = [] {
        qInstallMessageHandler(discardMessage);
        return true;
    }();
    Q_UNUSED(quiet);
    // Without this exit data[0] would be read from an empty buffer and size - 1 would wrap around
    // to the largest size_t.
    if (size == 0) {
        return 0;
    }
    // Copies the input after the selector byte. A one-byte input therefore gives the reader an
    // empty payload.
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    // The remainder runs from 0 to 20: byte 45 gives 3 and picks the Room reader, and the default
    // branch is reached by 20 alone. A new case needs a larger divisor, which also changes the
    // reader that saved inputs select.
    switch (data[0] % 21) {
    case 0:
        roundTrip<AttachmentSerializer, Attachment>(bytes);
        break;
    case 1:
        roundTrip<AttachmentSerializer, AttachmentSet>(bytes);
        break;
    case 2:
        roundTrip<TextMessageSerializer, TextMessage>(bytes);
        break;
    case 3:
        roundTrip<RoomSerializer, Room>(bytes);
        break;
    case 4:
        roundTrip<RoomSerializer, RoomSet>(bytes);
        break;
    case 5:
        roundTrip<RoomPictureSerializer, RoomPicture>(bytes);
        break;
    case 6:
        roundTrip<UserPictureSerializer, UserPicture>(bytes);
        break;
    case 7:
        roundTrip<UserSerializer, User>(bytes);
        break;
    case 8:
        roundTrip<UserSerializer, QList<User>>(bytes);
        break;
    case 9:
        roundTrip<UserSessionInfoSerializer, UserSessionInfoList>(bytes);
        break;
    case 10:
        roundTrip<SorbelServerHealthSerializer, SorbelServerHealth>(bytes);
        break;
    case 11:
        roundTrip<OldSorbelAudioFrameSerializer, OldSorbelAudioFrame>(bytes);
        break;
    case 12:
        roundTrip<SorbelAudioFrameSerializer, SorbelAudioFrame>(bytes);
        break;
    case 13:
        roundTrip<SvcVideoFrameSerializer, SvcVideoFrame>(bytes);
        break;
    case 14:
        roundTrip<SorbelVideoFrameSerializer, SorbelVideoFrame>(bytes);
        break;
    // NetworkMessageUtil serves several payload forms; the type of the target picks the
    // fromByteArray overload, so the second template argument decides which form is tested.
    case 15:
        roundTrip<NetworkMessageUtil, QMap<qint64, QByteArray>>(bytes);
        break;
    case 16:
        roundTrip<NetworkMessageUtil, QMap<qint64, qint64>>(bytes);
        break;
    case 17:
        roundTrip<NetworkMessageUtil, QMap<qint64, PresenceStatus>>(bytes);
        break;
    case 18:
        roundTrip<NetworkMessageUtil, EntityPageList>(bytes);
        break;
    case 19:
        roundTrip<UserToImportSerializer, QList<UserToImport>>(bytes);
        break;
    default:
        roundTrip<NetworkMessageUtil, UsersToRoomsChart>(bytes);
        break;
    }
    return 0;
}
