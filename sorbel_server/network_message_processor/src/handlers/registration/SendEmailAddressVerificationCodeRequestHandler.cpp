/*
 * Carries one request through a chain of steps that may span several event-loop turns: the quick
 * refusals, the walk over the accounts, the format checks and request limits, then the mail. Each
 * step either ends the chain through answer or hands on to the next, and proceed is where the
 * results of the early checks meet. A timer runs beside the chain from the start, so the walk, the
 * mail client and the timer may each try to answer; m_isAnswered lets only the first through.
 * startAndDeleteLater has to come first, because it creates the timer that answer stops.
 */
#include "handlers/registration/SendEmailAddressVerificationCodeRequestHandler.h"

#include "EmailAddress.h"
#include "EmailMessage.h"
#include "Engine.h"
#include "LoginThrottle.h"
#include "ServerPropertyEngine.h"
#include "SmtpClient.h"
#include "SmtpServerOptions.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSelfRegistrationOptions.h"
#include "UserSet.h"
#include "UserSliceWalk.h"
#include "handlers/mail/MailClientConfig.h"
#include "handlers/registration/EmailAddressVerificationDataPool.h"
#include "input_validators/EmailAddressInputValidator.h"
#include "input_validators/UserNameInputValidator.h"
#include "peers/PeerKey.h"
#include "user_registration/SendEmailAddressVerificationCodeResponse.h"

#include <QDebug>
#include <QTimer>

namespace network_message_processor_impl {

using client_server_protocol::SendEmailAddressVerificationCodeError;

namespace {

// Compared with QString::size, which counts UTF-16 units: 253 units go on to the validator, 254
// are refused before it runs.
constexpr qsizetype MaxEmailAddressLength = 253;

} // namespace

SendEmailAddressVerificationCodeRequestHandler::SendEmailAddressVerificationCodeRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

void SendEmailAddressVerificationCodeRequestHandler::setMailTimeoutMillis(int mailTimeoutMillis)
{
    m_mailTimeoutMillis = mailTimeoutMillis;
}

void SendEmailAddressVerificationCodeRequestHandler::startAndDeleteLater()
{
    // Made before any check, since answer stops this timer without testing the pointer, even for a
    // refusal within this same call. The time covers the whole request, not just the mail: with
    // the default of 15000 ms, a walk of 4000 ms leaves 11000 ms for sending.
    m_mailTimeoutTimer = new QTimer(this);
    m_mailTimeoutTimer->setSingleShot(true);
    connect(m_mailTimeoutTimer, &QTimer::timeout, this,
        [this] { answer(SendEmailAddressVerificationCodeError::TimedOut); });
    m_mailTimeoutTimer->start(m_mailTimeoutMillis);

    // The answers tell which names and addresses have accounts: they count against the peer's
    // limit of failed logins, and a peer past it is told nothing.
    if (LoginThrottle::of(server())->delayMillis(QString(), peerAddress()) > 0) {
        // Answered directly and not through proceed, so this refusal adds no further failure to
        // the peer's count.
        answer(SendEmailAddressVerificationCodeError::EmailSendingError, QStringLiteral("Too many requests"));
        return;
    }
    const SendEmailAddressVerificationCodeError error = refusalBeforeAddress();
    if (!(error == SendEmailAddressVerificationCodeError::NoError)) {
        proceed(error);
        return;
    }
    // Users without an address must not match an empty one.
    if (m_request.emailAddress().isEmpty()) {
        // The walk is skipped, but the SMTP options and then the checks in proceed still apply.
        proceed(refusalAfterAddress());
        return;
    }
    // The address is a property of the account, not a column: the accounts are looked through
    // a slice per turn.
    const QString wanted = m_request.emailAddress().toLower();
    // The first callback only gathers into m_isAddressInUse, and the second decides once the walk
    // has ended. The lowered address is captured by value because slices may arrive after this
    // function has returned.
    UserSliceWalk::start(
        server()->engine(), this,
        [this, wanted](const UserSet &slice) {
            for (const User &user : slice) {
                // The callback returns nothing, so a match does not end the walk from here;
                // testing the flag first merely spares the remaining users the property lookup and
                // comparison.
                if (!m_isAddressInUse && user.properties().firstEmailAddress().toLower() == wanted)
                    m_isAddressInUse = true;
            }
        },
        [this](UserSliceWalk::Outcome outcome) {
            if (outcome == UserSliceWalk::Outcome::Failed) {
                // Whether the address has an account is not known: no code goes to it.
                answer(SendEmailAddressVerificationCodeError::EmailSendingError,
                    QStringLiteral("Can't read the users"));
                return;
            }
            // The SMTP options are looked at only when the address is free, so an address in use
            // is reported as such even if no options are stored.
            proceed(m_isAddressInUse ? SendEmailAddressVerificationCodeError::EmailAddressIsAlreadyInUse
                                     : refusalAfterAddress());
        });
}

void SendEmailAddressVerificationCodeRequestHandler::proceed(SendEmailAddressVerificationCodeError error)
{
    // Answered by the mail time-out while the accounts were looked through.
    if (m_isAnswered)
        return;
    // Only the two answers that reveal an account are counted; a refusal because registration is
    // closed, for example, costs the peer nothing.
    if (error == SendEmailAddressVerificationCodeError::UsernameIsAlreadyInUse
        || error == SendEmailAddressVerificationCodeError::EmailAddressIsAlreadyInUse) {
        LoginThrottle::of(server())->recordFailure(QString(), peerAddress());
    }
    if (!(error == SendEmailAddressVerificationCodeError::NoError)) {
        answer(error);
        return;
    }
    // The name and the address go into the mail: they are checked as the registration will
    // check them, so that nothing unchecked is ever mailed.
    if (!UserNameInputValidator().validate(m_request.userName()).isValid()) {
        answer(SendEmailAddressVerificationCodeError::EmailSendingError,
            QStringLiteral("Invalid user name format"));
        return;
    }
    // The form alone does not bound an address's length: no longer than a mail path may be.
    if (m_request.emailAddress().size() > MaxEmailAddressLength
        || !EmailAddressInputValidator().validate(m_request.emailAddress()).isValid()) {
        answer(SendEmailAddressVerificationCodeError::EmailSendingError,
            QStringLiteral("Invalid email address format"));
        return;
    }
    const QHostAddress peer = peerAddress();
    // Asked last, because admitting also counts: a request refused by an earlier check uses up
    // nothing of either limit, while an admitted one stays counted even if its mail fails. A
    // refusal here comes before create, so a code already pending for the name or the address is
    // not replaced.
    if (!EmailAddressVerificationDataPool::instance(server())->admitCodeRequest(
            m_request.emailAddress(), peer)) {
        qWarning().noquote() << QStringLiteral("Too many e-mail verification code requests, address: ")
                + m_request.emailAddress() + QStringLiteral(", peer: ") + PeerKey(peer).toString();
        answer(SendEmailAddressVerificationCodeError::EmailSendingError, QStringLiteral("Too many requests"));
        return;
    }
    sendCode();
}

QHostAddress SendEmailAddressVerificationCodeRequestHandler::peerAddress() const
{
    // A request without a connection yields the null address, which goes to the login throttle and
    // to the pool as it is.
    const TcpConnection *peerConnection = connection();
    return peerConnection != nullptr ? peerConnection->peerAddress() : QHostAddress();
}

SendEmailAddressVerificationCodeError
SendEmailAddressVerificationCodeRequestHandler::refusalBeforeAddress() const
{
    // The order decides which error is told when several apply: while registration is closed or
    // needs no code, the name is not looked up, so the answer reveals nothing about it.
    Engine *engine = server()->engine();
    const UserSelfRegistrationOptions options = engine->serverPropertyEngine()->userSelfRegistrationOptions();
    if (!options.isUserSelfRegistrationEnabled())
        return SendEmailAddressVerificationCodeError::UserSelfRegistrationDisabled;
    if (!options.isEmailVerificationRequired())
        return SendEmailAddressVerificationCodeError::EmailAddressVerificationDisabled;
    if (!engine->userEngine()->userByUserName(m_request.userName()).isNull())
        return SendEmailAddressVerificationCodeError::UsernameIsAlreadyInUse;
    return SendEmailAddressVerificationCodeError::NoError;
}

SendEmailAddressVerificationCodeError
SendEmailAddressVerificationCodeRequestHandler::refusalAfterAddress() const
{
    if (server()->engine()->serverPropertyEngine()->smtpServerOptions().isNull())
        return SendEmailAddressVerificationCodeError::InvalidSmtpServerOptions;
    return SendEmailAddressVerificationCodeError::NoError;
}

void SendEmailAddressVerificationCodeRequestHandler::sendCode()
{
    // Read again and not handed over; refusalAfterAddress found the options present earlier in
    // this same chain of calls, with no event-loop turn in between.
    const SmtpServerOptions options = server()->engine()->serverPropertyEngine()->smtpServerOptions();
    const EmailAddress sender(options.senderEmail(),
        options.senderDisplayName().isEmpty() ? QStringLiteral("Sorbel Server")
                                              : options.senderDisplayName());
    const EmailAddress recipient(m_request.emailAddress(), m_request.userName());
    // This replaces any pending code of the name or the address, so the code from an earlier mail
    // stops working now, whether or not the new mail arrives.
    const EmailAddressVerificationData entry = EmailAddressVerificationDataPool::instance(server())->create(
        m_request.userName(), m_request.emailAddress());
    const EmailMessage message(sender, {recipient}, QStringLiteral("Email Address Verification Code"),
        QStringLiteral("Your verification code is: ") + entry.verificationCode(), EmailMessage::PlainText);

    SmtpClient *client = SmtpClient::create(mailClientConfig(options), QString(), this);
    // Connected before send, so that an outcome reported during the call is not missed. Should
    // send also return false after such a report, answer drops the second result.
    connect(client, &SmtpClient::mailMessageSendingFinished, this,
        &SendEmailAddressVerificationCodeRequestHandler::onMailMessageSendingFinished);
    if (!client->send(message, QString()))
        answer(SendEmailAddressVerificationCodeError::EmailSendingError,
            QStringLiteral("SmtpClient::send failed"));
}

void SendEmailAddressVerificationCodeRequestHandler::onMailMessageSendingFinished(
    const QString &mailTag, SmtpClientError error)
{
    // A handler sends a single mail, so there is nothing for the tag to tell apart.
    Q_UNUSED(mailTag)
    if (error == SmtpClientError::NoError) {
        answer(SendEmailAddressVerificationCodeError::NoError);
        return;
    }
    answer(SendEmailAddressVerificationCodeError::EmailSendingError,
        QStringLiteral("SmtpClient::ErrorCode: ") + QString::number(error.value()));
}

void SendEmailAddressVerificationCodeRequestHandler::answer(
    SendEmailAddressVerificationCodeError error, const QString &errorString)
{
    // Reached, for instance, when the mail client reports after the time-out: the requester has
    // been told TimedOut and hears nothing more, though the mailed code can still be used while it
    // lives.
    if (m_isAnswered)
        return;
    // Set before finalize, so that anything finalize sets off already finds the request answered.
    m_isAnswered = true;
    m_mailTimeoutTimer->stop();
    finalize(new client_server_protocol::SendEmailAddressVerificationCodeResponse(
        m_request.requestId(), error, errorString));
}

} // namespace network_message_processor_impl
