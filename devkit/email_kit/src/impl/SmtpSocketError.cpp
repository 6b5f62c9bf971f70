/*
 * Sorts Qt socket errors into a few kinds and derives from the kind alone both the retry decision
 * and the error reported to the mail client. A value comes either from a socket error or from an
 * explicitly given kind, so every later answer depends on the kind chosen at the start.
 */
#include "impl/SmtpSocketError.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace email_kit_impl {

// Even NoError given here makes a non-null value, which therefore differs from a
// default-constructed one, because the comparison covers both fields.
SmtpSocketError::SmtpSocketError(Kind kind)
    : m_isNull(false)
    , m_kind(kind)
{ }

SmtpSocketError SmtpSocketError::fromSocketError(QAbstractSocket::SocketError socketError)
{
    switch (socketError) {
    case QAbstractSocket::UnknownSocketError:
        return SmtpSocketError();
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::OperationError:
    case QAbstractSocket::TemporaryError:
        return SmtpSocketError(TransientError);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return SmtpSocketError(TlsError);
    // Catches what is not listed above, such as HostNotFoundError, so an unlisted error ends the
    // connection without a retry.
    default:
        return SmtpSocketError(PermanentSocketError);
    }
}

bool SmtpSocketError::isRetryable() const
{
    return m_kind == NoError || m_kind == TransientError;
}

SmtpClientError SmtpSocketError::toSmtpClientError() const
{
    switch (m_kind) {
    case NoError:
        return SmtpClientError::NoError;
    case TransientError:
    case TlsError:
        return SmtpClientError::ConnectionError;
    case ProtocolError:
        return SmtpClientError::SmtpServerError;
    case AuthenticationFailed:
        return SmtpClientError::AuthError;
    case PermanentSocketError:
        break;
    }
    // Also reached by a number outside the enum, for example a cast 9.
    return SmtpClientError::InconsistentStateError;
}

QString SmtpSocketError::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_kind"), QString::number(m_kind));
    return builder.toString();
}

} // namespace email_kit_impl
