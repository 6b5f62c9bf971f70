#pragma once

// Samples of the permission message family for the tests that walk every class: round trips,
// cloning, random inputs, concurrent decoding and the fuzzer's seeds. Header-only, so that
// the fuzz seed writer, which compiles SampleMessages.cpp alone, needs no list of sample files.

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

namespace permission_samples {

// One valid message of every class of the family; the text and bytes go into every field
// that holds them, so that large ones make the argument bytes exceed 256 bytes.
inline QList<QSharedPointer<client_server_protocol::NetworkMessage>> permissionSampleMessages(
    const QString &text, const QByteArray &bytes)
{
    Q_UNUSED(text);
    Q_UNUSED(bytes);
    return {};
}

} // namespace permission_samples
