#pragma once

#include <QString>
#include <QtGlobal>

// The stage of an attachment, from the client's checksum calculation through the upload to
// the server's verification.
class AttachmentState
{
public:
    enum Value : qint8 {
        Initial = 1,
        ChecksumCalculationOnClientSideInProgress = 5,
        ChecksumCalculationOnClientSideFailed = 7,
        UploadFromClientToServerInProgress = 8,
        UploadFromClientToServerFailed = 9,
        ChecksumVerificationOnServerSideInProgress = 12,
        ChecksumVerificationOnServerSideMismatch = 13,
        ChecksumVerificationOnServerSideFailed = 14,
        ReadyForDownloadFromServerToClient = 15,
    };

    constexpr AttachmentState() = default;
    constexpr AttachmentState(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Initial.
    static AttachmentState fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    friend constexpr bool operator==(AttachmentState a, AttachmentState b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(AttachmentState a, AttachmentState b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(AttachmentState a, AttachmentState b) { return a.m_value < b.m_value; }

private:
    qint8 m_value = Initial;
};
