/*
 * Converts between numbers and attachment stages. A new enumerator needs a case in both switches:
 * without one, fromInt turns it into Initial and name gives only its digits.
 */
#include "AttachmentState.h"

#include <QDebug>

AttachmentState AttachmentState::fromInt(int value)
{
    // The numbers have gaps, so each one is listed; a range test from 1 to 15 would let 2 or 10
    // through. The int is compared before the cast to the 8-bit Value, so 261 is rejected and does
    // not wrap to 5.
    switch (value) {
    case Initial:
    case ChecksumCalculationOnClientSideInProgress:
    case ChecksumCalculationOnClientSideFailed:
    case UploadFromClientToServerInProgress:
    case UploadFromClientToServerFailed:
    case ChecksumVerificationOnServerSideInProgress:
    case ChecksumVerificationOnServerSideMismatch:
    case ChecksumVerificationOnServerSideFailed:
    case ReadyForDownloadFromServerToClient:
        return AttachmentState(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected intValue:" << value;
        // Initial is the lowest value, so under operator< an unrecognised number sorts before the
        // other stages.
        return Initial;
    }
}

QString AttachmentState::name() const
{
    switch (m_value) {
    case Initial:
        return QStringLiteral("Initial");
    case ChecksumCalculationOnClientSideInProgress:
        return QStringLiteral("ChecksumCalculationOnClientSideInProgress");
    case ChecksumCalculationOnClientSideFailed:
        return QStringLiteral("ChecksumCalculationOnClientSideFailed");
    case UploadFromClientToServerInProgress:
        return QStringLiteral("UploadFromClientToServerInProgress");
    case UploadFromClientToServerFailed:
        return QStringLiteral("UploadFromClientToServerFailed");
    case ChecksumVerificationOnServerSideInProgress:
        return QStringLiteral("ChecksumVerificationOnServerSideInProgress");
    case ChecksumVerificationOnServerSideMismatch:
        return QStringLiteral("ChecksumVerificationOnServerSideMismatch");
    case ChecksumVerificationOnServerSideFailed:
        return QStringLiteral("ChecksumVerificationOnServerSideFailed");
    case ReadyForDownloadFromServerToClient:
        return QStringLiteral("ReadyForDownloadFromServerToClient");
    default:
        break;
    }
    // Reached when the constructor was given a Value cast from an unlisted number; fromInt and the
    // default constructor give listed ones.
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}
