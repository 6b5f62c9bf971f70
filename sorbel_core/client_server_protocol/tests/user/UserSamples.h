/*
 * Builds a list with one ready message per class, with everything variable coming from two
 * arguments, a text and a byte array. The small functions at the top return fixed secrets; the
 * property and user builders turn the text into nested values, and userSampleMessages combines all
 * of them. Tests call the same secret functions to search printed or logged text, so samples and
 * searches must keep using these functions and not literals of their own. Nothing is shared
 * between calls: each call creates new messages, owned by the shared pointers in the returned
 * list.
 */
#pragma once

// Samples of the user message family (users, user pictures and self-registration) for the
// tests that walk every class: round trips, cloning, random inputs, concurrent decoding and
// the fuzzer's seeds. Header-only, so that the fuzz seed writer, which compiles
// SampleMessages.cpp alone, needs no list of sample files.

#include "User.h"
#include "UserPicture.h"
#include "UserProperties.h"
#include "UserSet.h"
#include "core/NetworkMessage.h"
#include "user/UserToImport.h"
#include "user/create/CreateUserRequest.h"
#include "user/create/CreateUserResponse.h"
#include "user/create/ImportUsersRequest.h"
#include "user/search/SearchUserRequest.h"
#include "user/search/SearchUserResponse.h"
#include "user/search/UsersByUserIdsRequest.h"
#include "user/search/UsersByUserIdsResponse.h"
#include "user/update/ForceUserToChangeItsPasswordRequest.h"
#include "user/update/ForceUserToChangeItsPasswordResponse.h"
#include "user/update/SetUserAdminRoleRequest.h"
#include "user/update/SetUserNameRequest.h"
#include "user/update/SetUserNameResponse.h"
#include "user/update/SetUserPasswordRequest.h"
#include "user/update/SetUserPasswordResponse.h"
#include "user/update/SetUserProfileFieldsRequest.h"
#include "user/update/SetUserStatusRequest.h"
#include "user_picture/SetUserPictureRequest.h"
#include "user_picture/UserPictureChangedEvent.h"
#include "user_picture/UserPictureRequest.h"
#include "user_picture/UserPictureResponse.h"
#include "user_picture/UserPicturesChecksumRequest.h"
#include "user_picture/UserPicturesChecksumResponse.h"
#include "user_picture/UserThumbnailsResponse.h"
#include "user_registration/CheckEmailAddressVerificationCodeRequest.h"
#include "user_registration/CheckEmailAddressVerificationCodeResponse.h"
#include "user_registration/IsUserNameAvailableRequest.h"
#include "user_registration/IsUserNameAvailableResponse.h"
#include "user_registration/SendEmailAddressVerificationCodeRequest.h"
#include "user_registration/SendEmailAddressVerificationCodeResponse.h"
#include "user_registration/UserSelfRegistrationRequest.h"
#include "user_registration/UserSelfRegistrationRequirementsRequest.h"
#include "user_registration/UserSelfRegistrationRequirementsResponse.h"
#include "user_registration/UserSelfRegistrationResponse.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

namespace user_samples {

// The secrets the samples carry; no print form or log line may show them.
inline QString samplePassword()
{
    // Must not occur in the text or bytes a test passes in. Otherwise a search for the secret
    // would also hit the ordinary fields, which are allowed to print.
    return QStringLiteral("Pa55-sample-word");
}
inline QString sampleTemporaryPassword()
{
    return QStringLiteral("Temp-4711-secret");
}
inline QString sampleVerificationCode()
{
    return QStringLiteral("code-839201");
}
inline QString samplePasswordHash()
{
    // Computed anew at each call. A search for the hash inside a sample works only because the
    // same source password gives the same hash again.
    return User::hashPassword(QStringLiteral("hash-source-password"));
}

inline UserProperties sampleUserProperties(const QString &text)
{
    // Only the first name and the email address are filled; the other properties keep the values
    // of a default-constructed object.
    UserProperties properties;
    properties.m_firstName = text;
    properties.setEmailAddress(text);
    return properties;
}

// A stored account with the sample password hash.
inline User sampleUser(qint64 userId, const QString &text)
{
    // The two times differ by 1, so an exchange of them is visible when users are compared after a
    // round trip.
    return User(userId, text, samplePasswordHash(), UserStatus::Suspended, true, sampleUserProperties(text),
        1700000000000, 1700000000001);
}

// One valid message of every class of the family; the text and bytes go into every field
// that holds them, so that large ones make the argument bytes exceed 256 bytes. Secret
// fields hold the secrets above.
inline QList<QSharedPointer<client_server_protocol::NetworkMessage>> userSampleMessages(
    const QString &text, const QByteArray &bytes)
{
    using namespace client_server_protocol;
    // Carries the caller's text, so it grows with it, and goes into the responses below that take
    // an error.
    const ResponseError error(text);
    // The second id set, {3}, is a part of the first, {5, 3}, and the two differ in size, so they
    // cannot be exchanged unnoticed.
    const UserToImport userToImport(text, samplePassword(), UserStatus::Active, false,
        sampleUserProperties(text), FlatSet<qint64> {5, 3}, FlatSet<qint64> {3});
    // Belongs to user 41, while the account messages use 42. The picture request below asks with
    // this picture's later time, 1700000000003.
    const UserPicture picture(41, bytes, UserPictureProperties(), 1700000000002, 1700000000003);

    QList<QSharedPointer<NetworkMessage>> messages;
    // Takes over the raw pointer, so each new message may be passed only once. The messages are
    // later deleted through the base class.
    const auto add
        = [&messages](NetworkMessage *message) { messages << QSharedPointer<NetworkMessage>(message); };
    // Creation and import
    add(new CreateUserRequest(301, text, samplePassword(), sampleUserProperties(text)));
    add(new CreateUserResponse(302, error, sampleUser(42, text)));
    // The second entry is default-constructed, so the list holds a filled and an unfilled user
    // side by side.
    add(new ImportUsersRequest(303, {userToImport, UserToImport()}));
    add(new ImportUsersResponse(304, error));
    // Changes of one account
    add(new SetUserNameRequest(305, 42, text));
    add(new SetUserNameResponse(306, error, 42));
    // The new password contains the old one as its beginning, so one search for the sample
    // password finds either field.
    add(new SetUserPasswordRequest(307, 42, samplePassword(), samplePassword() + text));
    add(new SetUserPasswordResponse(308, error, 42));
    add(new SetUserProfileFieldsRequest(309, 42, sampleUserProperties(text)));
    add(new SetUserProfileFieldsResponse(310, error));
    add(new SetUserAdminRoleRequest(311, 42, true));
    add(new SetUserAdminRoleResponse(312, error));
    add(new SetUserStatusRequest(313, 42, UserStatus::DeletionInProgress));
    add(new SetUserStatusResponse(314, error));
    add(new ForceUserToChangeItsPasswordRequest(315, 42));
    add(new ForceUserToChangeItsPasswordResponse(316, error, 42, sampleTemporaryPassword()));
    // Lookup
    add(new UsersByUserIdsRequest(317, FlatSet<qint64> {42, 7}));
    add(new UsersByUserIdsResponse(318, UserSet(QList<User> {sampleUser(42, text), sampleUser(7, text)})));
    add(new SearchUserRequest(319, text));
    add(new SearchUserResponse(320, QList<User> {sampleUser(42, text), sampleUser(7, text)}));
    // Pictures
    add(new UserPicturesChecksumRequest(321));
    // With more than 20 bytes the two checksums differ in length; with 20 or fewer they are equal.
    add(new UserPicturesChecksumResponse(322, bytes, bytes.left(20)));
    add(new UserPictureRequest(323, 41, 1700000000003));
    add(new UserPictureResponse(324, UserPictureResponse::Status::CreatedOrUpdated, 41, picture));
    // The only sample without a request id. The others are numbered 301 to 337 without a gap,
    // which makes 38 messages in all.
    add(new UserPictureChangedEvent(picture));
    add(new SetUserPictureRequest(325, 41, bytes, UserPictureProperties()));
    add(new SetUserPictureResponse(326, error));
    // User 7 has an empty thumbnail, so a pair without image bytes is covered whatever the caller
    // passes.
    add(new UserThumbnailsResponse(327, QMap<qint64, QByteArray> {{41, bytes}, {7, QByteArray()}}));
    // Self-registration
    add(new UserSelfRegistrationRequirementsRequest(328));
    add(new UserSelfRegistrationRequirementsResponse(329, true, true));
    add(new IsUserNameAvailableRequest(330, text));
    add(new IsUserNameAvailableResponse(331, true));
    add(new SendEmailAddressVerificationCodeRequest(332, text, text));
    add(new SendEmailAddressVerificationCodeResponse(
        333, SendEmailAddressVerificationCodeError::EmailSendingError, text));
    add(new CheckEmailAddressVerificationCodeRequest(334, text, text, sampleVerificationCode()));
    add(new CheckEmailAddressVerificationCodeResponse(335, true));
    add(new UserSelfRegistrationRequest(336, text, samplePassword(), text, sampleVerificationCode()));
    // A new class of the family gets its sample in this list; the tests that walk the samples then
    // cover it without a change of their own. If it carries a secret, the count of such messages
    // in UserSecretsTest.cpp has to grow with it.
    add(new UserSelfRegistrationResponse(337, UserSelfRegistrationError::EmailAddressVerificationFailed));
    return messages;
}

} // namespace user_samples
