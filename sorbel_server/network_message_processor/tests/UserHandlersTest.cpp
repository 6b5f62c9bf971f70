/*
 * Runs user account requests (create, rename, password, profile, status, pictures, search) through
 * the real server engine and checks both the answer and what the engine holds afterwards. A test
 * usually builds a request, hands it to the fixture's typed run together with the id of the
 * requesting user, then reads the account back with stored. The fixture builds a fresh world in
 * its own temporary folder for each test, but the cases of a table share that world, so changes
 * made by one case are seen by the next and the order of a table can matter. One thumbnail test
 * starts its handler by hand instead, because it has to look at the state between the start and
 * the answer.
 */
#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "RoomHandlerTestWorld.h"
#include "ServerPropertyEngine.h"
#include "SorbelUserNameInputValidator.h"
#include "User.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserThumbnail.h"
#include "handlers/user/UserThumbnailsRequestHandler.h"
#include "input_validators/PasswordInputValidator.h"
#include "input_validators/UserNameInputValidator.h"
#include "permissions/SetPersonalGlobalPermissionsRequest.h"
#include "prime/HostPort.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "user/create/CreateUserRequest.h"
#include "user/create/CreateUserResponse.h"
#include "user/search/SearchUserRequest.h"
#include "user/search/SearchUserResponse.h"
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
#include "user_picture/UserThumbnailsRequest.h"
#include "user_picture/UserThumbnailsResponse.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace user_handler_tests {

using room_handler_test::RoomHandlerTestWorld;
namespace csp = client_server_protocol;

// The organisation of RoomHandlerTestWorld: user 1 an administrator in room 10, user 2 a plain
// member of room 10, user 3 an administrator in no room.
class UserHandlersTest : public ::testing::Test
{
protected:
    // The loop has no body because the call in its condition does the work: nextUserId() uses up
    // an id each time it is asked. From a counter starting at 1 it draws 1, 2 and 3 and stops, so
    // the next account created gets 4. The limit of 10 rounds keeps a counter that does not move
    // from hanging the test.
    void SetUp() override
    {
        m_world = std::make_unique<RoomHandlerTestWorld>(m_folder.path());
        // The world's users took their ids by hand: the counter moves past them.
        for (int i = 0; i < 10 && users()->nextUserId() < 3; ++i) { }
    }
    // The world goes here, while the temporary folder it was built on still exists; the folder is
    // a member and lasts until the fixture itself is destroyed.
    void TearDown() override { m_world.reset(); }

    RoomHandlerTestWorld &world() { return *m_world; }
    UserEngine *users() { return m_world->engine()->userEngine(); }
    // Gives the account as the engine holds it now. An id without an account gives a null User,
    // which is how the deletion test sees that the account is gone. Editing the returned object
    // changes nothing in the engine until it is passed to updateUser.
    User stored(qint64 userId) { return users()->userByUserId(userId); }

    // Runs the request as the given user and hands the response over as the type the caller
    // expects. A missing response or one of another type is recorded as a failure with the
    // request's text, and the caller gets a null pointer, so callers assert on the result before
    // using it.
    template<typename ResponseType>
    std::unique_ptr<ResponseType> run(const csp::Request &request, qint64 requesterUserId)
    {
        std::unique_ptr<csp::Response> response = m_world->run(request, requesterUserId);
        auto *typed = dynamic_cast<ResponseType *>(response.get());
        EXPECT_NE(typed, nullptr) << request.toString().toStdString();
        if (typed == nullptr)
            return nullptr;
        // Ownership moves to the typed pointer only after the cast has succeeded; on the failing
        // path above, the base pointer still owns the response and frees it.
        response.release();
        return std::unique_ptr<ResponseType>(typed);
    }

    // The user's stored password becomes this one.
    void setPassword(qint64 userId, const QString &password)
    {
        // Goes straight to the engine, so neither the password rules nor the check of the current
        // password apply, and the other fields are written back as they were read.
        User user = stored(userId);
        user.setPasswordHash(User::hashPassword(password));
        users()->updateUser(user);
    }

    // Members are destroyed in reverse order, so the folder has to stay declared before the world
    // that uses it.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RoomHandlerTestWorld> m_world;
};

// The tests compare whole error texts, so this has to match the handler's wording to the letter,
// quotes included.
QString takenNameText(const QString &name)
{
    return QStringLiteral("The \"") + name + QStringLiteral("\" username is already taken");
}

// Asks the validator itself, so the tests follow its wording and show that the handler passes that
// message on. The name must be one the validator refuses: the tables read an empty text as "this
// case succeeds".
QString userNameRulesText(const QString &name)
{
    return UserNameInputValidator().validate(name).message();
}

// The strength check is on here although the handlers are expected to accept weak passwords such
// as "onlyletters". The text is therefore fit only for passwords refused for some other reason
// than weakness.
QString passwordRulesText(const QString &password)
{
    return PasswordInputValidator(PasswordInputValidator::StrengthCheck::On).validate(password).message();
}

// A small image of one colour, encoded in memory. The picture test calls it twice with the same
// colour and expects equal bytes. At 16 by 8 it is neither square nor as large as the 64 by 64
// thumbnail made from it.
QByteArray pngOf(const QColor &colour)
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(UserHandlersTest, CreateUserChecksNameAndPasswordAndAnswersTheStoredUserWithoutItsHash)
{
    struct Case
    {
        QString userName;
        QString password;
        // Empty when the case must succeed; the loop picks its checks by this.
        QString expectedError;
    };
    // The accepted case has to stay last: each refused case expects exactly the three accounts of
    // the world, and "User1" makes a fourth.
    const QList<Case> cases {
        {"user1", "secret", takenNameText("user1")},
        {"has space", "secret", userNameRulesText("has space")},
        {"", "secret", userNameRulesText("")},
        {"newcomer", "two words", passwordRulesText("two words")},
        {"newcomer", QString::fromUtf8("pässword"), passwordRulesText(QString::fromUtf8("pässword"))},
        {"newcomer", "", passwordRulesText("")},
        // Names differ when their letter case does; a weak password passes.
        {"User1", "onlyletters", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userName.toStdString() + " / " + c.password.toStdString());
        UserProperties properties;
        properties.m_firstName = QStringLiteral("First");
        const auto response = run<csp::CreateUserResponse>(
            csp::CreateUserRequest(csp::Request::nextRequestId(), c.userName, c.password, properties), 1);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->error().errorText(), c.expectedError);
        if (!c.expectedError.isEmpty()) {
            EXPECT_TRUE(response->createdUser().isNull());
            EXPECT_EQ(users()->allUsers().size(), 3);
            continue;
        }
        // The id comes from the answer but the account from the engine, so the checks below are
        // about what was really stored.
        const User created = stored(response->createdUser().userId());
        ASSERT_FALSE(created.isNull());
        EXPECT_EQ(created.userName(), c.userName);
        EXPECT_EQ(created.passwordHash(), User::hashPassword(c.password));
        EXPECT_EQ(created.status(), UserStatus::Active);
        EXPECT_FALSE(created.isAdmin());
        EXPECT_EQ(created.properties(), properties);
        EXPECT_EQ(created.createdUtcMillis(), created.lastModifiedUtcMillis());
        EXPECT_EQ(response->createdUser().userName(), c.userName);
        // The engine holds the hash, as checked above, while the copy sent to the client must have
        // it blanked.
        EXPECT_TRUE(response->createdUser().passwordHash().isEmpty());
        // "User1" must be a second account beside "user1", not a change to it.
        EXPECT_EQ(stored(1).userName(), QStringLiteral("user1"));
    }
}

TEST_F(UserHandlersTest, CreateUserReportsAnAccountThatTheEngineRefusedAsNotCreated)
{
    // The id the counter hands out next belongs to an account already.
    const qint64 takenUserId = users()->nextUserId() + 1;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    users()->createUser(User(takenUserId, QStringLiteral("holder"), User::hashPassword(QStringLiteral("x")),
        UserStatus::Active, true, UserProperties(), now, now));
    // Read back before the request, so that the comparison at the end shows that the failed
    // creation has not overwritten any part of the account already on that id.
    const User holder = stored(takenUserId);
    const auto response = run<csp::CreateUserResponse>(
        csp::CreateUserRequest(csp::Request::nextRequestId(), QStringLiteral("newcomer"),
            QStringLiteral("secret"), UserProperties()),
        1);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->error().errorText(), QStringLiteral("Cannot create user"));
    EXPECT_TRUE(response->createdUser().isNull());
    EXPECT_EQ(stored(takenUserId), holder);
}

TEST_F(UserHandlersTest, SetUserNameRefusesEveryTakenNameTheUsersOwnIncluded)
{
    struct Case
    {
        qint64 userId;
        QString userName;
        QString expectedError;
    };
    // "user2" has to be tried before "USER2": once the rename in the last case has gone through,
    // "user2" is no longer anybody's name and would not be refused. The last case also shows that
    // a change of letter case alone makes a different name.
    const QList<Case> cases {
        {99, "someone", "User not found by userId=99."},
        {2, "user2", takenNameText("user2")},
        {2, "user1", takenNameText("user1")},
        {2, "two words", userNameRulesText("two words")},
        {2, "USER2", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userName.toStdString());
        // User 2 is watched even when the request names user 99, which shows that a request for a
        // missing user does not touch this one.
        const User before = stored(2);
        const auto response = run<csp::SetUserNameResponse>(
            csp::SetUserNameRequest(csp::Request::nextRequestId(), c.userId, c.userName), 1);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->error().errorText(), c.expectedError);
        // The answer repeats the id that was asked for, on failure too, even when no such user
        // exists.
        EXPECT_EQ(response->userId(), c.userId);
        const User after = stored(2);
        if (!c.expectedError.isEmpty()) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(after.userName(), c.userName);
        // A rename must leave the password working and the creation time as it was. The time of
        // the last change is not compared, since a rename is a change.
        EXPECT_EQ(after.passwordHash(), before.passwordHash());
        EXPECT_EQ(after.createdUtcMillis(), before.createdUtcMillis());
    }
}

TEST_F(UserHandlersTest, SetUserPasswordWantsTheCurrentPasswordOnlyFromNonAdministrators)
{
    struct Case
    {
        const char *name;
        qint64 requester;
        qint64 target;
        QString currentPassword;
        QString newPassword;
        QString expectedError;
    };
    const QString mismatch
        = QStringLiteral("Provided current password and real current password do not match.");
    // User 2 has to prove the current password, while administrators 1 and 3 get through with an
    // empty or a wrong one, even for their own account. When the requester is missing, the error
    // names the requester (98) and not the target. In the non-ASCII case the "e" of the new
    // password is a look-alike letter from outside ASCII; typed again with a plain "e" it would
    // become an acceptable password and the case would fail.
    const QList<Case> cases {
        {"own, wrong current", 2, 2, "wrong", "newpass", mismatch},
        {"own, none given", 2, 2, "", "newpass", mismatch},
        {"missing target", 1, 99, "", "newpass", "User not found by userId=99."},
        {"missing requester", 98, 2, "old-secret", "newpass", "User not found by userId=98."},
        {"space", 2, 2, "old-secret", "new pass", passwordRulesText("new pass")},
        {"non-ASCII", 2, 2, "old-secret", QString::fromUtf8("nеwpass"),
            passwordRulesText(QString::fromUtf8("nеwpass"))},
        {"own, right current, weak", 2, 2, "old-secret", "letters", QString()},
        {"administrator, anybody's", 1, 2, "", "Adm1n!set", QString()},
        {"administrator, own", 3, 3, "wrong", "Adm1n!own", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Target 99 has no account, so user 2 takes its place in the preparation and in the
        // checks. Every case starts again from "old-secret", whatever the case before it did.
        setPassword(c.target == 99 ? 2 : c.target, QStringLiteral("old-secret"));
        // The account is read after setPassword has run; a copy taken earlier would carry the
        // former hash and updateUser would write it back.
        User forced = stored(c.target == 99 ? 2 : c.target);
        UserProperties properties = forced.properties();
        properties.m_isUserForcedToChangeItsPassword = true;
        forced.setProperties(properties);
        users()->updateUser(forced);
        const auto response
            = run<csp::SetUserPasswordResponse>(csp::SetUserPasswordRequest(csp::Request::nextRequestId(),
                                                    c.target, c.currentPassword, c.newPassword),
                c.requester);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->error().errorText(), c.expectedError);
        EXPECT_EQ(response->userId(), c.target);
        const User after = stored(c.target == 99 ? 2 : c.target);
        const bool changed = c.expectedError.isEmpty();
        // A refused change must leave "old-secret" in force, an accepted one must put the new
        // password in its place.
        EXPECT_EQ(
            after.passwordHash(), User::hashPassword(changed ? c.newPassword : QStringLiteral("old-secret")));
        // The flag was set to true before the request. A successful change clears it, also when an
        // administrator sets the password for somebody else; a refusal leaves it set.
        EXPECT_EQ(after.properties().m_isUserForcedToChangeItsPassword, !changed);
    }
}

TEST_F(UserHandlersTest, ForcedPasswordChangeGivesAFreshTemporaryPasswordUnlessADirectoryServerIsEnabled)
{
    setPassword(2, QStringLiteral("old-secret"));
    const auto force = [this](qint64 userId) {
        return run<csp::ForceUserToChangeItsPasswordResponse>(
            csp::ForceUserToChangeItsPasswordRequest(csp::Request::nextRequestId(), userId), 1);
    };
    const auto first = force(2);
    const auto second = force(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Exactly 32 characters, digits and the capitals A to F; small letters would not match.
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
    for (const auto *response : {first.get(), second.get()}) {
        EXPECT_FALSE(response->error().isError());
        EXPECT_EQ(response->userId(), 2);
        EXPECT_TRUE(form.match(response->newTemporaryPassword()).hasMatch())
            << response->newTemporaryPassword().toStdString();
        // The client gets the temporary password in its own field of the answer, but the printed
        // form of the response and the server's log must not contain it.
        EXPECT_FALSE(response->toString().contains(response->newTemporaryPassword()));
        EXPECT_FALSE(world().log().contains(response->newTemporaryPassword()));
    }
    EXPECT_NE(first->newTemporaryPassword(), second->newTemporaryPassword());
    // Only the last one opens the account.
    EXPECT_EQ(stored(2).passwordHash(), User::hashPassword(second->newTemporaryPassword()));
    // The temporary password is meant to be replaced, so the account must also carry the flag that
    // demands a new one.
    EXPECT_TRUE(stored(2).properties().m_isUserForcedToChangeItsPassword);

    const auto missing = force(99);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->error().errorText(), QStringLiteral("User not found by userId=99."));
    EXPECT_TRUE(missing->newTemporaryPassword().isEmpty());

    // Comes after the other resets because from here on the same request for the same user is
    // refused.
    world().engine()->serverPropertyEngine()->setDirectoryServerOptions(
        DirectoryServerOptions(true, HostPort(QStringLiteral("127.0.0.1"), 1), false, {}, {}, {}, {}, false,
            0, DirectoryServerOptions::defaultOptions().fieldMapping()));
    // Taken after two successful resets: comparing with it shows that the refused third one leaves
    // the second temporary password and the flag untouched.
    const User before = stored(2);
    const auto refused = force(2);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->error().errorText(),
        QStringLiteral("User password reset is not available when using Directory Server"));
    EXPECT_EQ(refused->userId(), 2);
    EXPECT_TRUE(refused->newTemporaryPassword().isEmpty());
    EXPECT_EQ(stored(2), before);
}

TEST_F(UserHandlersTest, ProfileUpdateKeepsOneEmailAddressAndTheStoredPermissionsAndFlags)
{
    User user = stored(2);
    // The stored values are chosen to differ from what the request will send: Denied against all
    // granted, and a forced-change flag of true against false. A handler that copied them from the
    // request would be caught.
    UserProperties kept = user.properties();
    kept.m_personalGlobalPermissions.m_canCreatePublicRoom = PermissionState::Denied;
    kept.m_isUserForcedToChangeItsPassword = true;
    kept.m_isUserFromDirectoryServer = true;
    // The request leaves the nickname out, and the test expects it to be empty afterwards: a
    // profile update replaces the plain fields and does not merge them with the stored ones.
    kept.m_nickname = QStringLiteral("old nick");
    user.setProperties(kept);
    users()->updateUser(user);

    struct Case
    {
        QStringList emailAddresses;
        QStringList expectedEmailAddresses;
    };
    // Of three addresses the first one stays. An empty list does not stay empty but is stored as a
    // list holding one empty string.
    const QList<Case> cases {
        {{"a@example.org", "b@example.org", "c@example.org"}, {"a@example.org"}},
        {{}, {""}},
    };
    for (const Case &c : cases) {
        UserProperties fields;
        fields.m_firstName = QStringLiteral("Ann");
        fields.m_lastName = QStringLiteral("Lee");
        fields.m_dateOfBirth = QDate(1990, 5, 17);
        fields.m_phoneNumbers = {QStringLiteral("+1 555 0100")};
        fields.m_emailAddresses = c.emailAddresses;
        // A user edits his own profile here, so accepting these permissions would let him grant
        // them to himself; the stored ones have to survive.
        fields.m_personalGlobalPermissions = GlobalPermissions::allGranted();
        fields.m_isUserForcedToChangeItsPassword = false;
        const auto response = run<csp::SetUserProfileFieldsResponse>(
            csp::SetUserProfileFieldsRequest(csp::Request::nextRequestId(), 2, fields), 2);
        ASSERT_NE(response, nullptr);
        EXPECT_FALSE(response->error().isError());
        const UserProperties after = stored(2).properties();
        EXPECT_EQ(after.m_firstName, QStringLiteral("Ann"));
        EXPECT_EQ(after.m_lastName, QStringLiteral("Lee"));
        EXPECT_TRUE(after.m_nickname.isEmpty());
        EXPECT_EQ(after.m_dateOfBirth, QDate(1990, 5, 17));
        EXPECT_EQ(after.m_phoneNumbers, fields.m_phoneNumbers);
        EXPECT_EQ(after.m_emailAddresses, c.expectedEmailAddresses);
        EXPECT_EQ(after.m_personalGlobalPermissions, kept.m_personalGlobalPermissions);
        EXPECT_TRUE(after.m_isUserForcedToChangeItsPassword);
        EXPECT_TRUE(after.m_isUserFromDirectoryServer);
    }

    // A missing user is logged and still answered as done.
    world().forget();
    const auto missing = run<csp::SetUserProfileFieldsResponse>(
        csp::SetUserProfileFieldsRequest(csp::Request::nextRequestId(), 99, UserProperties()), 1);
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->error().isError());
    // The answer gives no hint that the user is missing, so this critical log entry is the sign to
    // look for.
    EXPECT_TRUE(world().log().contains(QtCriticalMsg, QStringLiteral("User not found by userId=99.")));
}

TEST_F(UserHandlersTest, SingleFieldChangesRewriteOnlyTheirFieldAndAnnounceAnUpdate)
{
    GlobalPermissions personal;
    personal.m_canChangePassword = PermissionState::Denied;
    personal.m_uiCanSeeTaskBoard = PermissionState::Granted;
    struct Case
    {
        const char *name;
        // Held through the base class because the cases use different request types, and by shared
        // pointer because the list copies its cases out of the braces, which a unique pointer does
        // not allow.
        std::shared_ptr<csp::Request> request;
        // Makes on a copy of the account the change that the request should make in the engine.
        std::function<void(User &)> expectedChange;
    };
    const QList<Case> cases {
        {"admin role", std::make_shared<csp::SetUserAdminRoleRequest>(csp::Request::nextRequestId(), 2, true),
            [](User &user) { user.setIsAdmin(true); }},
        {"status",
            std::make_shared<csp::SetUserStatusRequest>(
                csp::Request::nextRequestId(), 2, UserStatus::Suspended),
            [](User &user) { user.setStatus(UserStatus::Suspended); }},
        {"personal global permissions",
            std::make_shared<csp::SetPersonalGlobalPermissionsRequest>(
                csp::Request::nextRequestId(), 2, personal),
            [personal](User &user) {
                UserProperties properties = user.properties();
                properties.m_personalGlobalPermissions = personal;
                user.setProperties(properties);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list of events is compared as a whole below, so events of earlier cases must not be
        // left in it.
        world().forget();
        // Read anew for each case, because the changes add up: by the last case user 2 is already
        // an administrator and suspended.
        User expected = stored(2);
        // Uses the world's run directly; the response types differ from case to case and only the
        // error, which the base class has, is needed.
        const std::unique_ptr<csp::Response> response = world().run(*c.request, 1);
        ASSERT_NE(response, nullptr);
        EXPECT_FALSE(response->error().isError()) << response->error().errorText().toStdString();
        c.expectedChange(expected);
        const User after = stored(2);
        // The modification time is the one other field that may differ. It must not go back, but
        // it may be equal, as two changes can fall in the same millisecond. It is then copied into
        // the expected account, so that the comparison of the whole account covers the remaining
        // fields.
        EXPECT_GE(after.lastModifiedUtcMillis(), expected.lastModifiedUtcMillis());
        expected.setLastModifiedUtcMillis(after.lastModifiedUtcMillis());
        EXPECT_EQ(after, expected);
        EXPECT_EQ(world().engineEventTypeNames(), QStringList {QStringLiteral("UserUpdatedEngineEvent")});
    }

    // The picture request is here too, although it has no case above: it must report a missing
    // user with the same text as the others.
    const QList<std::shared_ptr<csp::Request>> missing {
        std::make_shared<csp::SetUserAdminRoleRequest>(csp::Request::nextRequestId(), 99, true),
        std::make_shared<csp::SetUserStatusRequest>(csp::Request::nextRequestId(), 99, UserStatus::Active),
        std::make_shared<csp::SetPersonalGlobalPermissionsRequest>(
            csp::Request::nextRequestId(), 99, personal),
        std::make_shared<csp::SetUserPictureRequest>(
            csp::Request::nextRequestId(), 99, pngOf(Qt::red), UserPictureProperties()),
    };
    for (const auto &request : missing) {
        const std::unique_ptr<csp::Response> response = world().run(*request, 1);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->error().errorText(), QStringLiteral("User not found by userId=99."))
            << request->toString().toStdString();
    }
}

TEST_F(UserHandlersTest, StatusDeletionInProgressDeletesTheUserAfterTheEnginesDelay)
{
    const auto response = run<csp::SetUserStatusResponse>(
        csp::SetUserStatusRequest(csp::Request::nextRequestId(), 2, UserStatus::DeletionInProgress), 1);
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->error().isError());
    // Has to be checked before the event loop runs below: right after the answer the account still
    // exists with its new status, and the deletion follows later.
    EXPECT_EQ(stored(2).status(), UserStatus::DeletionInProgress);
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return stored(2).isNull(); }, 30000));
}

TEST_F(UserHandlersTest, PicturesAndThumbnails)
{
    // Each user sets his own picture: the target's id is also passed as the requester.
    const auto setPicture = [this](qint64 userId, const QByteArray &bytes) {
        return run<csp::SetUserPictureResponse>(
            csp::SetUserPictureRequest(csp::Request::nextRequestId(), userId, bytes, UserPictureProperties()),
            userId);
    };
    const auto thumbnails = [this](const QList<qint64> &ids) {
        return run<csp::UserThumbnailsResponse>(
            csp::UserThumbnailsRequest(csp::Request::nextRequestId(), FlatSet<qint64>(ids)), 2);
    };
    ASSERT_FALSE(setPicture(1, pngOf(Qt::red))->error().isError());
    ASSERT_FALSE(setPicture(2, pngOf(Qt::blue))->error().isError());
    // The engine must keep the picture's bytes as they were sent, without encoding them again.
    EXPECT_EQ(world().engine()->userPictureEngine()->userPictureByUserId(2).imageData(), pngOf(Qt::blue));

    // Ids 1, 1, 2 and 99: one entry per distinct id, 99 (no such user) and 3 (no picture) empty.
    const auto answer = thumbnails({1, 1, 2, 3, 99});
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->userThumbnails().keys(), QList<qint64>({1, 2, 3, 99}));
    for (const qint64 id : {1, 2}) {
        // The pictures were sent as PNG at 16 by 8, but the thumbnails come back as JPEG at 64 by
        // 64, so small pictures are brought to the full size as well.
        const QImage thumbnail = QImage::fromData(answer->userThumbnails().value(id), "JPEG");
        EXPECT_EQ(thumbnail.size(), QSize(64, 64)) << id;
    }
    EXPECT_TRUE(answer->userThumbnails().value(3).isEmpty());
    EXPECT_TRUE(answer->userThumbnails().value(99).isEmpty());

    // Zero bytes remove the picture.
    ASSERT_FALSE(setPicture(2, QByteArray())->error().isError());
    EXPECT_TRUE(world().engine()->userPictureEngine()->userPictureByUserId(2).isNull());
    // A thumbnail was made for this user above, so this also shows that it does not outlive its
    // picture.
    EXPECT_TRUE(thumbnails({2})->userThumbnails().value(2).isEmpty());
}

// A picture with detail everywhere, so that its decoding and scaling are real work.
QByteArray photoOf(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // The mask keeps each colour value within 0 to 255 by wrapping it round: the red part is
        // 252 at x = 36 and 3 at x = 37, since 259 & 255 is 3. The same size gives the same pixels
        // on each call.
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 5) & 0xff, ((x ^ y) * 3) & 0xff));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Thumbnails not made yet are made on the thread pool: while every thread of the pool is held,
// the handler's turn ends without an answer and the main thread's event loop goes on turning;
// once the pool runs, the answer carries the very bytes the thumbnail maker makes on the
// calling thread, and the engine keeps them.
TEST_F(UserHandlersTest, ThumbnailsAreMadeOnThePoolWhileTheMainThreadTurns)
{
    const QByteArray jpeg = photoOf(640, 480, "JPEG");
    const QByteArray png = photoOf(300, 200, "PNG");
    // The pictures go directly into the engine, and no thumbnail request has been made for them,
    // which the check for a missing made thumbnail below relies on.
    UserPictureEngine *pictures = world().engine()->userPictureEngine();
    pictures->createOrUpdateUserPicture(1, jpeg, UserPictureProperties());
    pictures->createOrUpdateUserPicture(2, png, UserPictureProperties());

    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // The blocking jobs report on "started" that they run, and then wait on "release" until the
    // test lets them go.
    QSemaphore started;
    QSemaphore release;
    // However the test ends, the held threads are let go and have left the semaphores before
    // these go: a thread woken late (a loaded machine) must not wait on a semaphore that is no
    // more, holding the pool, and with it the application's end, for ever.
    const auto releasePool = qScopeGuard([&release, threads, pool] {
        release.release(threads);
        pool->waitForDone();
    });
    for (int i = 0; i < threads; ++i) {
        pool->start([&started, &release] {
            started.release();
            release.acquire();
        });
    }
    // Takes one permit for each thread in one go. Only when every blocking job has reported in is
    // it certain that no thread is free to make thumbnails.
    ASSERT_TRUE(started.tryAcquire(threads, 30000)) << "the pool's threads did not all start";

    // Created by hand because the fixture's run hands back a finished response, while this test
    // must look at the handler before it has answered.
    RequestHandler *handler = world().server()->processor()->createRequestHandler(
        csp::UserThumbnailsRequest(csp::Request::nextRequestId(), FlatSet<qint64>(QList<qint64> {1, 2, 3})),
        2, QByteArray());
    ASSERT_NE(handler, nullptr);
    std::unique_ptr<csp::Response> response;
    // The lambda takes ownership of the response. The handler is also the connection's context
    // object, so the connection ends with it.
    QObject::connect(handler, &RequestHandler::responseCreated, handler,
        [&response](csp::Response *created) { response.reset(created); });
    // Becomes null when the handler is deleted. The handler deletes itself after the start below,
    // so from there on the test asks this pointer and leaves the raw one alone.
    QPointer<RequestHandler> alive(handler);
    handler->startAndDeleteLater();
    EXPECT_EQ(response, nullptr);
    EXPECT_FALSE(pictures->madeUserThumbnailByUserId(1).has_value());

    // Events posted after the handler's turn are delivered while the thumbnails wait.
    int turns = 0;
    // Each round posts one event and waits until it has been delivered, so the count goes 1, 2, 3.
    // Were the main thread waiting for the pool, the first round would already run into its time
    // limit.
    for (int i = 0; i < 3; ++i) {
        QTimer::singleShot(0, QCoreApplication::instance(), [&turns] { ++turns; });
        ASSERT_TRUE(test_support::runEventLoopUntil([&turns, i] { return turns == i + 1; }, 30000));
    }
    EXPECT_EQ(response, nullptr);
    EXPECT_TRUE(alive);

    // Must follow the checks above, which rest on the pool being held.
    release.release(threads);
    // Waits for the handler's end and not for the response, so that the whole life of the handler
    // is covered; a handler that ended without answering fails the assertion on the answer.
    ASSERT_TRUE(test_support::runEventLoopUntil([&alive] { return alive.isNull(); }, 60000));
    const auto *answer = dynamic_cast<csp::UserThumbnailsResponse *>(response.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(answer->error().isError());
    EXPECT_EQ(answer->userThumbnails().keys(), QList<qint64>({1, 2, 3}));
    const QByteArray inlineJpeg = UserThumbnail::fromImageData(jpeg);
    const QByteArray inlinePng = UserThumbnail::fromImageData(png);
    // Two empty results would compare as equal, so the comparisons below mean something only if
    // these are not empty.
    ASSERT_FALSE(inlineJpeg.isEmpty());
    ASSERT_FALSE(inlinePng.isEmpty());
    EXPECT_EQ(answer->userThumbnails().value(1), inlineJpeg);
    EXPECT_EQ(answer->userThumbnails().value(2), inlinePng);
    EXPECT_TRUE(answer->userThumbnails().value(3).isEmpty());
    // The optional tells "not made yet", as seen before the pool was released, from a thumbnail
    // that was made and kept.
    EXPECT_EQ(pictures->madeUserThumbnailByUserId(1), std::optional<QByteArray>(inlineJpeg));
    EXPECT_EQ(pictures->madeUserThumbnailByUserId(2), std::optional<QByteArray>(inlinePng));
}

// Pictures are read and made in batches of a bounded size: the pictures after a full batch
// are made too, and each answer entry belongs to its own user.
TEST_F(UserHandlersTest, ThumbnailsBeyondOneBatchAreAllMade)
{
    using network_message_processor_impl::UserThumbnailsRequestHandler;
    UserPictureEngine *pictures = world().engine()->userPictureEngine();
    // Two pictures of bytes that are no image fill the first batch; a real one follows.
    const QByteArray junk(UserThumbnailsRequestHandler::BatchBytes / 2 + 1, 'j');
    pictures->createOrUpdateUserPicture(1, junk, UserPictureProperties());
    pictures->createOrUpdateUserPicture(2, junk, UserPictureProperties());
    const QByteArray png = photoOf(40, 30, "PNG");
    pictures->createOrUpdateUserPicture(3, png, UserPictureProperties());
    const auto answer = run<csp::UserThumbnailsResponse>(
        csp::UserThumbnailsRequest(csp::Request::nextRequestId(), FlatSet<qint64>(QList<qint64> {1, 2, 3})),
        2);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->userThumbnails().keys(), QList<qint64>({1, 2, 3}));
    // Bytes that cannot be decoded give an empty entry for their user and no error for the whole
    // request.
    EXPECT_TRUE(answer->userThumbnails().value(1).isEmpty());
    EXPECT_TRUE(answer->userThumbnails().value(2).isEmpty());
    // Empty entries before the real one would show up a mix-up of positions between batches, for
    // the thumbnail would then land on another id.
    EXPECT_EQ(answer->userThumbnails().value(3), UserThumbnail::fromImageData(png));
}

TEST_F(UserHandlersTest, ThumbnailsForMoreThanAThousandIdsAreRefused)
{
    QList<qint64> ids;
    for (qint64 id = 1; id <= 1001; ++id)
        ids.append(id);
    // One id over the limit refuses the request as a whole; there is no shortened answer with the
    // first thousand.
    const auto refused = run<csp::UserThumbnailsResponse>(
        csp::UserThumbnailsRequest(csp::Request::nextRequestId(), FlatSet<qint64>(ids)), 2);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->error().errorText(), QStringLiteral("Too many ids: 1001; at most 1000"));
    EXPECT_TRUE(refused->userThumbnails().isEmpty());
    // Leaves the ids 1 to 1000, exactly the limit, which must still be accepted.
    ids.removeLast();
    const auto answered = run<csp::UserThumbnailsResponse>(
        csp::UserThumbnailsRequest(csp::Request::nextRequestId(), FlatSet<qint64>(ids)), 2);
    ASSERT_NE(answered, nullptr);
    EXPECT_FALSE(answered->error().isError());
    // The world has three users, yet each id asked for gets its entry, the unknown ones included.
    EXPECT_EQ(answered->userThumbnails().size(), 1000);
}

TEST_F(UserHandlersTest, SearchFindsAtMostTenByEarliestMatchWithoutHashesOrOthersPersonalDetails)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserProperties details;
    details.m_jobTitle = QStringLiteral("Engineer");
    details.setEmailAddress(QStringLiteral("x@example.org"));
    // Ids from 100 up mark the accounts made in this test; the check of personal details at the
    // end tells them from the world's own users by that.
    qint64 nextId = 100;
    for (const QString &name : {QStringLiteral("Stan"), QStringLiteral("Joanna"), QStringLiteral("Andrew")}) {
        users()->createUser(User(nextId++, name, User::hashPassword(QStringLiteral("secret")),
            UserStatus::Active, false, details, now, now));
    }
    const auto search = [this](const QString &phrase, qint64 requester) {
        return run<csp::SearchUserResponse>(
            csp::SearchUserRequest(csp::Request::nextRequestId(), phrase), requester);
    };

    // "an" is found at position 0 in "Andrew", where the capital shows that letter case is
    // ignored, and at position 2 in both "Stan" and "Joanna". The last two tie, so their order is
    // left open and they are sorted before the comparison.
    auto found = search(QStringLiteral("an"), 2);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->foundUsers().size(), 3);
    EXPECT_EQ(found->foundUsers().at(0).userName(), QStringLiteral("Andrew"));
    QStringList rest {found->foundUsers().at(1).userName(), found->foundUsers().at(2).userName()};
    rest.sort();
    EXPECT_EQ(rest, QStringList({"Joanna", "Stan"}));
    // An empty phrase must find nobody, although it could be said to be part of every name.
    EXPECT_TRUE(search(QString(), 2)->foundUsers().isEmpty());

    // Twelve more matches: ten at most, and never a hash.
    for (int i = 0; i < 12; ++i) {
        users()->createUser(User(nextId++, QStringLiteral("member%1").arg(i),
            User::hashPassword(QStringLiteral("x")), UserStatus::Active, false, details, now, now));
    }
    found = search(QStringLiteral("e"), 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->foundUsers().size(), 10);
    for (const User &user : found->foundUsers())
        EXPECT_TRUE(user.passwordHash().isEmpty()) << user.userName().toStdString();

    // Others' personal details only with the right; the requester keeps his own.
    User requester = stored(2);
    UserProperties own = requester.properties();
    own.m_jobTitle = QStringLiteral("Own title");
    requester.setProperties(own);
    users()->updateUser(requester);
    // The same search runs twice, with the right granted and then denied in the server's basic
    // permissions, so the difference in the result comes from that right.
    for (const PermissionState state : {PermissionState::Granted, PermissionState::Denied}) {
        GlobalPermissions basic = world().engine()->serverPropertyEngine()->basicGlobalPermissions();
        basic.m_canSeeOtherUsersPropertiesPersonalDetails = state;
        world().engine()->serverPropertyEngine()->setBasicGlobalPermissions(basic);
        // "r" is at position 3 in "user2" and at position 5 in "member0" and its like. With the
        // earliest matches first, the requester stays among the ten although more accounts match.
        found = search(QStringLiteral("r"), 2);
        ASSERT_NE(found, nullptr);
        bool sawRequester = false;
        for (const User &user : found->foundUsers()) {
            if (user.userId() == 2) {
                sawRequester = true;
                EXPECT_EQ(user.properties().m_jobTitle, QStringLiteral("Own title"));
            } else if (user.userId() >= 100) {
                EXPECT_EQ(user.properties().m_jobTitle,
                    state == PermissionState::Granted ? QStringLiteral("Engineer") : QString());
                // Hidden addresses show as a list with one empty string and not as an empty list,
                // the same form in which the profile update stores "no address".
                EXPECT_EQ(user.properties().m_emailAddresses,
                    QStringList {
                        state == PermissionState::Granted ? QStringLiteral("x@example.org") : QString()});
            }
        }
        // Without this the test would pass even if the requester were missing from the result and
        // his own details had not been checked at all.
        EXPECT_TRUE(sawRequester);
    }
}

} // namespace user_handler_tests
