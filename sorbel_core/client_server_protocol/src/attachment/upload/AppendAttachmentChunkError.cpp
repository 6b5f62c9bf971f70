/*
 * Maps the outcome of a chunk upload between its number, its type and its name. One switch decides
 * which numbers are known, and both the conversion from a number and the naming rely on it.
 */
#include "attachment/upload/AppendAttachmentChunkError.h"

#include <QDebug>

namespace {

// Gives nullptr for a number without an enumerator. A new enumerator needs a case here too, or
// fromInt would turn it into UnknownError.
const char *appendAttachmentChunkErrorNameOf(int value)
{
    switch (value) {
    case AppendAttachmentChunkError::NoError:
        return "NoError";
    case AppendAttachmentChunkError::AttachmentNotFoundByAttachmentIdError:
        return "AttachmentNotFoundByAttachmentIdError";
    case AppendAttachmentChunkError::WrongAttachmentStateError:
        return "WrongAttachmentStateError";
    case AppendAttachmentChunkError::WrongChunkOffsetError:
        return "WrongChunkOffsetError";
    case AppendAttachmentChunkError::ChunkDataTooLongError:
        return "ChunkDataTooLongError";
    case AppendAttachmentChunkError::FileWriteError:
        return "FileWriteError";
    case AppendAttachmentChunkError::UnknownError:
        return "UnknownError";
    default:
        return nullptr;
    }
}

} // namespace

AppendAttachmentChunkError AppendAttachmentChunkError::fromInt(int value)
{
    // Checked as an int, before narrowing: 256 cast straight to a qint8 would become 0, which is
    // NoError. Here 3 gives WrongChunkOffsetError, while 9 is logged and gives UnknownError.
    if (appendAttachmentChunkErrorNameOf(value) == nullptr) {
        qCritical() << "Unexpected value:" << value;
        return UnknownError;
    }
    return static_cast<Value>(value);
}

QString AppendAttachmentChunkError::name() const
{
    const char *text = appendAttachmentChunkErrorNameOf(m_value);
    if (text == nullptr) {
        // Streamed as a number: a qint8 would be streamed as a character.
        qCritical() << "Unexpected m_value:" << int(m_value);
        return QString::number(m_value);
    }
    return QString::fromLatin1(text);
}
