#pragma once

#include "FlatSet.h"

#include <QString>

// Which rooms one user listens to, talks to, watches and streams video to over the intercom.
class UserIntercomSummary
{
public:
    // The null summary: user 0 and four empty sets.
    UserIntercomSummary();
    UserIntercomSummary(qint64 userId, const FlatSet<qint64> &roomIdsToReceiveAudioFrom,
        const FlatSet<qint64> &roomIdsToStreamAudioTo, const FlatSet<qint64> &roomIdsToReceiveCameraFrom,
        const FlatSet<qint64> &roomIdsToStreamCameraTo);

    QString toString() const;

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    const FlatSet<qint64> &roomIdsToReceiveAudioFrom() const { return m_roomIdsToReceiveAudioFrom; }
    const FlatSet<qint64> &roomIdsToStreamAudioTo() const { return m_roomIdsToStreamAudioTo; }
    const FlatSet<qint64> &roomIdsToReceiveCameraFrom() const { return m_roomIdsToReceiveCameraFrom; }
    const FlatSet<qint64> &roomIdsToStreamCameraTo() const { return m_roomIdsToStreamCameraTo; }

    // Equal when both null flags, both user ids and all four sets are equal.
    friend bool operator==(const UserIntercomSummary &, const UserIntercomSummary &) = default;

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    FlatSet<qint64> m_roomIdsToReceiveAudioFrom;
    FlatSet<qint64> m_roomIdsToStreamAudioTo;
    FlatSet<qint64> m_roomIdsToReceiveCameraFrom;
    FlatSet<qint64> m_roomIdsToStreamCameraTo;
};

// Its members are Qt's implicitly shared lists and plain values: a list of summaries that grows
// (one for every co-member of a room of the whole organisation) moves their bytes instead of
// copying every summary.
Q_DECLARE_TYPEINFO(UserIntercomSummary, Q_RELOCATABLE_TYPE);
