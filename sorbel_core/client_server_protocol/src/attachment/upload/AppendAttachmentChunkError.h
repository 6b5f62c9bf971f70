#pragma once

#include <QString>
#include <QtGlobal>

// The outcome of appending one uploaded chunk to an attachment's file, carried by
// AppendAttachmentChunkResponse as an Int8.
class AppendAttachmentChunkError
{
public:
    enum Value : qint8 {
        NoError = 0,
        AttachmentNotFoundByAttachmentIdError = 1,
        WrongAttachmentStateError = 2,
        WrongChunkOffsetError = 3,
        ChunkDataTooLongError = 4,
        FileWriteError = 5,
        UnknownError = 6,
    };

    constexpr AppendAttachmentChunkError() = default;
    constexpr AppendAttachmentChunkError(Value value) // NOLINT: implicit, like an enumerator
        : m_value(value)
    { }

    // The outcome of that number. Any other number is logged and gives UnknownError: an
    // outcome the reader does not know must never read as a written chunk.
    static AppendAttachmentChunkError fromInt(int value);
    // The enumerator's name; a stored number outside the enumeration is logged and named in
    // decimal.
    QString name() const;

    constexpr Value value() const { return static_cast<Value>(m_value); }
    constexpr bool operator==(const AppendAttachmentChunkError &other) const = default;

private:
    qint8 m_value = NoError;
};
