/*
 * Builds a user's intercom summary from four sets of room ids and prints it. The full constructor
 * clears the null flag, so a user with four empty sets is still a real summary.
 */
#include "UserIntercomSummary.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

UserIntercomSummary::UserIntercomSummary() = default;

// Four sets of the same type follow one another, audio before camera and receiving before
// streaming in both pairs; the compiler won't notice a swap.
UserIntercomSummary::UserIntercomSummary(qint64 userId, const FlatSet<qint64> &roomIdsToReceiveAudioFrom,
    const FlatSet<qint64> &roomIdsToStreamAudioTo, const FlatSet<qint64> &roomIdsToReceiveCameraFrom,
    const FlatSet<qint64> &roomIdsToStreamCameraTo)
    : m_isNull(false)
    , m_userId(userId)
    , m_roomIdsToReceiveAudioFrom(roomIdsToReceiveAudioFrom)
    , m_roomIdsToStreamAudioTo(roomIdsToStreamAudioTo)
    , m_roomIdsToReceiveCameraFrom(roomIdsToReceiveCameraFrom)
    , m_roomIdsToStreamCameraTo(roomIdsToStreamCameraTo)
{ }

QString UserIntercomSummary::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserIntercomSummary::toString")),
        QString());
    // When the flag is true the whole text becomes UserIntercomSummary[Null]; when it is false
    // nothing is printed for it.
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    // The label says list() although values() is called; the tests compare this text exactly.
    builder.addInt64List(
        QStringLiteral("m_roomIdsToReceiveAudioFrom.list()"), m_roomIdsToReceiveAudioFrom.values());
    builder.addInt64List(
        QStringLiteral("m_roomIdsToStreamAudioTo.list()"), m_roomIdsToStreamAudioTo.values());
    builder.addInt64List(
        QStringLiteral("m_roomIdsToReceiveCameraFrom.list()"), m_roomIdsToReceiveCameraFrom.values());
    builder.addInt64List(
        QStringLiteral("m_roomIdsToStreamCameraTo.list()"), m_roomIdsToStreamCameraTo.values());
    return builder.toString();
}
