#pragma once

// The table harness of the message family tests: each row gives one argument list to one
// class's fromArgs and states everything that must come of it (null or valid, the print
// form, the list written back, the exact log lines), and the runner also passes the row
// through the real decoder. A family test is a list of rows per Part:
//
//     checkDecodeCases({
//         {.name = "ids 7, 3, 7",
//             .decode = fromArgsOf<AttachmentsRequest>,
//             .args = Args().int32(4).byteArray(packedIds({7, 3, 7})),
//             .text = "AttachmentsRequest[requestId()=4, m_attachmentIds.size()=2]",
//             .writtenArgs = Args().int32(4).byteArray(packedIds({3, 7}))},
//         {.name = "no ids",
//             .decode = fromArgsOf<AttachmentsRequest>,
//             .args = Args().int32(4),
//             .isNull = true,
//             .text = "AttachmentsRequest[Null]",
//             .logLines = {WrongArgs}},
//     });

#include "core/NetworkMessage.h"
#include "serialization/ArgList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace message_cases {

// An argument list built in one expression, element after element.
class Args
{
public:
    Args &boolean(bool value);
    Args &int8(qint8 value);
    Args &int16(qint16 value);
    Args &int32(qint32 value);
    Args &int64(qint64 value);
    Args &int64List(const QList<qint64> &values);
    Args &byteArray(const QByteArray &bytes);
    Args &string(const QString &text);

    operator ArgList() const { return m_args; }
    const ArgList &list() const { return m_args; }

private:
    ArgList m_args;
};

// The ids packed back to back, 8 bytes each, little-endian.
QByteArray packedIds(const QList<qint64> &ids);

// Stands in DecodeCase::logLines for the "Wrong args:" line with the row's own list.
inline const QString WrongArgs = QStringLiteral("<Wrong args: and the row's list>");

// The "Wrong args:" line that fromArgs logs for the list.
QString wrongArgsLine(const ArgList &args);

// Every member has a default, so that a row names only what it needs.
struct DecodeCase
{
    // Names the row in failure messages.
    QString name {};
    // The class's fromArgs, its result (the null message included) on the heap.
    std::unique_ptr<client_server_protocol::NetworkMessage> (*decode)(const ArgList &args) = nullptr;
    ArgList args {};
    bool isNull = false;
    // The exact print form of the result.
    QString text {};
    // The result's toArgs; when unset, a valid result must write the row's list unchanged
    // and a null one is not looked at.
    std::optional<ArgList> writtenArgs {};
    // The exact texts of every line logged, in order (all at Critical).
    QStringList logLines {};
    // Checks of fields that the print form does not show.
    std::function<void(const client_server_protocol::NetworkMessage &)> check {};
};

template<typename T> std::unique_ptr<client_server_protocol::NetworkMessage> fromArgsOf(const ArgList &args)
{
    return std::make_unique<T>(T::fromArgs(args));
}

// Runs every row through fromArgs and, from its wire form, through
// NetworkMessage::createFromByteArray, which must accept exactly the valid rows (and log
// "Cannot create" after the class's own lines for the others).
void checkDecodeCases(const QList<DecodeCase> &cases);

} // namespace message_cases
