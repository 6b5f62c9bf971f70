// Creating, importing, changing and looking up user accounts.

#include "MessageDecodeCases.h"

#include "User.h"
#include "UserProperties.h"
#include "UserSet.h"
#include "core/ResponseError.h"
#include "impl/UserSerializer.h"
#include "impl/UserToImportSerializer.h"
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

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace user_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using client_server_protocol_impl::UserSerializer;
using client_server_protocol_impl::UserToImportSerializer;

// Where a response carries an error element, an empty ByteArray stands for success and reads as
// code 0 with no text. The lookup and search responses are sent without such an element and still
// print this part.
const QString NoError = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

UserProperties profileOf(const QString &firstName)
{
    UserProperties properties;
    properties.m_firstName = firstName;
    properties.setEmailAddress(firstName + QStringLiteral("@example.org"));
    return properties;
}

User storedUser(qint64 userId, const QString &userName)
{
    // The last two arguments differ by one, so a user whose two values were exchanged on the way
    // through the bytes would not carry the same data.
    return User(userId, userName, User::hashPassword(QStringLiteral("pw") + userName), UserStatus::Active,
        false, profileOf(userName), 1700000000000, 1700000000001);
}

// The "Wrong args:" line with the elements at the given positions shown as
// "String(length=N)" or "ByteArray(length=N)".
QString maskedWrongArgsLine(const QString &maskedListText)
{
    return QStringLiteral("Wrong args: \"") + maskedListText + QLatin1Char('"');
}

// The profile is the one lenient element. When it is absent, or is an Int32 instead of a
// ByteArray, the request stays valid with a default profile, and the case lists no log line. User
// name and password have no such fallback: a missing password or an Int32 user name makes the
// request null.
TEST(UserMessagesTest, CreateUserRequest)
{
    const auto decode = fromArgsOf<CreateUserRequest>;
    const QString defaultProfile = UserProperties().toString();
    // These are the bytes of a profile that was read from an empty ByteArray and written again,
    // not of a freshly constructed one. Both fallback cases expect them as the fourth element, so
    // a request that arrived with three elements leaves with four.
    const QByteArray defaultProfileBytes = UserProperties::fromByteArray(QByteArray()).toByteArray();
    const UserProperties profile = profileOf(QStringLiteral("Maria"));
    // writtenArgs is given where the message written back differs from the one read, as in the two
    // fallback cases. Lengths in the rejected lists are those of the strings sent: maria gives 5
    // and s3cret-word gives 11, while the misplaced Int32:7 stays readable.
    checkDecodeCases({
        {.name = "full",
            .decode = decode,
            .args = Args().int32(5).string("maria").string("s3cret").byteArray(profile.toByteArray()),
            .text = "CreateUserRequest[m_userName=maria, m_password.length()=6, m_userProperties="
                + profile.toString() + "]",
            .check =
                [profile](const NetworkMessage &message) {
                    // static_cast makes no check at run time. It is valid because decode in the
                    // same case creates a CreateUserRequest; changing one type without the other
                    // would give undefined behaviour.
                    const auto &request = static_cast<const CreateUserRequest &>(message);
                    // The printed text leaves out the request id, so it is compared here.
                    EXPECT_EQ(request.requestId(), 5);
                    // The text shows just a length of 6, which another six-character password
                    // would match too.
                    EXPECT_EQ(request.password(), "s3cret");
                    EXPECT_EQ(request.userProperties(), profile);
                }},
        {.name = "three elements: the default profile, written as four",
            .decode = decode,
            .args = Args().int32(5).string("maria").string("s3cret"),
            .text = "CreateUserRequest[m_userName=maria, m_password.length()=6, m_userProperties="
                + defaultProfile + "]",
            .writtenArgs = Args().int32(5).string("maria").string("s3cret").byteArray(defaultProfileBytes)},
        {.name = "an Int32 in place of the profile: the same",
            .decode = decode,
            .args = Args().int32(5).string("maria").string("s3cret").int32(1),
            .text = "CreateUserRequest[m_userName=maria, m_password.length()=6, m_userProperties="
                + defaultProfile + "]",
            .writtenArgs = Args().int32(5).string("maria").string("s3cret").byteArray(defaultProfileBytes)},
        {.name = "no password",
            .decode = decode,
            .args = Args().int32(5).string("maria"),
            .isNull = true,
            .text = "CreateUserRequest[Null]",
            .logLines = {maskedWrongArgsLine("ArgList[Int32:5, String(length=5)]")}},
        {.name = "an Int32 user name: the password shows by its length only",
            .decode = decode,
            .args = Args().int32(5).int32(7).string("s3cret-word"),
            .isNull = true,
            .text = "CreateUserRequest[Null]",
            .logLines = {maskedWrongArgsLine("ArgList[Int32:5, Int32:7, String(length=11)]")}},
    });
}

// An empty user element and an unreadable one mean different things. Empty bytes give a valid
// response with a null user, the form sent next to an error. Bytes that do not parse, or no
// element at all, make the whole response null, so a refusal must not simply drop the element.
TEST(UserMessagesTest, CreateUserResponse)
{
    const auto decode = fromArgsOf<CreateUserResponse>;
    // One User value is both the source of the bytes and the expectation, so the comparison does
    // not depend on hashing the same password twice with the same result.
    const User user = storedUser(42, QStringLiteral("maria"));
    const QByteArray userBytes = UserSerializer::toByteArray(user);
    const QByteArray error = ResponseError(QStringLiteral("User name is taken")).toByteArray();
    // left(30) cuts the serialized user short. Two log lines are then expected in this order: the
    // failure to split the inner bytes, then the rejected outer list with the user given as length
    // 30. The empty error element shows as length 0.
    checkDecodeCases({
        {.name = "the stored user",
            .decode = decode,
            .args = Args().int32(5).byteArray("").byteArray(userBytes),
            .text
            = "CreateUserResponse[m_requestId=5, " + NoError + ", m_createdUser=" + user.toString() + "]",
            .check =
                [user](const NetworkMessage &message) {
                    EXPECT_EQ(static_cast<const CreateUserResponse &>(message).createdUser(), user);
                }},
        {.name = "a null user with the error",
            .decode = decode,
            .args = Args().int32(5).byteArray(error).byteArray(""),
            .text = "CreateUserResponse[m_requestId=5, m_error=ResponseError[m_errorCode=1, m_errorText=User "
                    "name is taken], m_createdUser=User[Null]]"},
        {.name = "user bytes that do not read: the bytes show by their length only",
            .decode = decode,
            .args = Args().int32(5).byteArray("").byteArray(userBytes.left(30)),
            .isNull = true,
            .text = "CreateUserResponse[Null, m_createdUser=User[Null]]",
            .logLines = {"\"Cannot create ArgList from QByteArray\"",
                maskedWrongArgsLine("ArgList[Int32:5, ByteArray(length=0), ByteArray(length=30)]")}},
        {.name = "no user element",
            .decode = decode,
            .args = Args().int32(5).byteArray(""),
            .isNull = true,
            .text = "CreateUserResponse[Null, m_createdUser=User[Null]]",
            .logLines = {maskedWrongArgsLine("ArgList[Int32:5, ByteArray(length=0)]")}},
    });
}

// Account ids are Int64 and are not widened: the same 42 as an Int32 makes a rename null. The
// administrator flag and the status are as strict about their types. A profile change without its
// profile is null too, unlike account creation, which falls back to the default profile, so an
// incomplete change cannot be read as a request to reset the profile.
TEST(UserMessagesTest, ChangesOfOneAccount)
{
    const QByteArray profileBytes = profileOf(QStringLiteral("Maria")).toByteArray();
    // An unknown status of the right type, 5 or 7, is logged, read as Suspended and written back
    // as Int8 1, so it does not end as an active account; an Int16 status makes the request null.
    // Password lengths count UTF-16 units: the new password with three accented letters has 12
    // units, where UTF-8 would take 15 bytes. A password sent as a ByteArray is refused and still
    // logged by length alone, 12 for the new one and 13 for the temporary one.
    checkDecodeCases({
        {.name = "rename",
            .decode = fromArgsOf<SetUserNameRequest>,
            .args = Args().int32(5).int64(42).string("maria.k"),
            .text = "SetUserNameRequest[m_userId=42, m_userName=maria.k]"},
        {.name = "rename with an Int32 user id",
            .decode = fromArgsOf<SetUserNameRequest>,
            .args = Args().int32(5).int32(42).string("maria.k"),
            .isNull = true,
            .text = "SetUserNameRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "renamed",
            .decode = fromArgsOf<SetUserNameResponse>,
            .args = Args().int32(5).byteArray("").int64(42),
            .text = "SetUserNameResponse[m_requestId=5, " + NoError + ", m_userId=42]"},
        {.name = "renamed without the user id",
            .decode = fromArgsOf<SetUserNameResponse>,
            .args = Args().int32(5).byteArray(""),
            .isNull = true,
            .text = "SetUserNameResponse[Null, m_userId=0]",
            .logLines = {WrongArgs}},
        {.name = "passwords of 3 and 12 UTF-16 units print their lengths only",
            .decode = fromArgsOf<SetUserPasswordRequest>,
            .args
            = Args().int32(5).int64(42).string("abc").string(QStringLiteral("n\u00e9w-p\u00e4ssw\u00f6rd")),
            .text = "SetUserPasswordRequest[m_userId=42, m_currentPassword.length()=3, "
                    "m_newPassword.length()=12]"},
        {.name = "no new password: both passwords masked",
            .decode = fromArgsOf<SetUserPasswordRequest>,
            .args = Args().int32(5).int64(42).string("abc").byteArray("new-password"),
            .isNull = true,
            .text = "SetUserPasswordRequest[Null]",
            .logLines
            = {maskedWrongArgsLine("ArgList[Int32:5, Int64:42, String(length=3), ByteArray(length=12)]")}},
        {.name = "password changed",
            .decode = fromArgsOf<SetUserPasswordResponse>,
            .args = Args().int32(5).byteArray("").int64(42),
            .text = "SetUserPasswordResponse[m_requestId=5, " + NoError + ", m_userId=42]"},
        {.name = "profile",
            .decode = fromArgsOf<SetUserProfileFieldsRequest>,
            .args = Args().int32(5).int64(42).byteArray(profileBytes),
            .text = "SetUserProfileFieldsRequest[m_userId=42, m_userProfileFields="
                + profileOf(QStringLiteral("Maria")).toString() + "]"},
        {.name = "profile of two elements",
            .decode = fromArgsOf<SetUserProfileFieldsRequest>,
            .args = Args().int32(5).int64(42),
            .isNull = true,
            .text = "SetUserProfileFieldsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "profile set",
            .decode = fromArgsOf<SetUserProfileFieldsResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "SetUserProfileFieldsResponse[m_requestId=5, " + NoError + "]"},
        {.name = "administrator",
            .decode = fromArgsOf<SetUserAdminRoleRequest>,
            .args = Args().int32(5).int64(42).boolean(true),
            .text = "SetUserAdminRoleRequest[m_userId=42, m_isAdmin=true]"},
        {.name = "administrator flag as an Int8 1",
            .decode = fromArgsOf<SetUserAdminRoleRequest>,
            .args = Args().int32(5).int64(42).int8(1),
            .isNull = true,
            .text = "SetUserAdminRoleRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "administrator role set",
            .decode = fromArgsOf<SetUserAdminRoleResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "SetUserAdminRoleResponse[m_requestId=5, " + NoError + "]"},
        {.name = "status DeletionInProgress",
            .decode = fromArgsOf<SetUserStatusRequest>,
            .args = Args().int32(5).int64(42).int8(2),
            .text = "SetUserStatusRequest[m_userId=42, m_userStatus.name()=DeletionInProgress]"},
        {.name = "status 5 becomes Suspended",
            .decode = fromArgsOf<SetUserStatusRequest>,
            .args = Args().int32(5).int64(42).int8(5),
            .text = "SetUserStatusRequest[m_userId=42, m_userStatus.name()=Suspended]",
            .writtenArgs = Args().int32(5).int64(42).int8(1),
            .logLines = {"Unexpected intValue: 5"}},
        {.name = "status 7 becomes Suspended",
            .decode = fromArgsOf<SetUserStatusRequest>,
            .args = Args().int32(5).int64(42).int8(7),
            .text = "SetUserStatusRequest[m_userId=42, m_userStatus.name()=Suspended]",
            .writtenArgs = Args().int32(5).int64(42).int8(1),
            .logLines = {"Unexpected intValue: 7"}},
        {.name = "status as an Int16",
            .decode = fromArgsOf<SetUserStatusRequest>,
            .args = Args().int32(5).int64(42).int16(1),
            .isNull = true,
            .text = "SetUserStatusRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "status set",
            .decode = fromArgsOf<SetUserStatusResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "SetUserStatusResponse[m_requestId=5, " + NoError + "]"},
        {.name = "password reset",
            .decode = fromArgsOf<ForceUserToChangeItsPasswordRequest>,
            .args = Args().int32(5).int64(42),
            .text = "ForceUserToChangeItsPasswordRequest[m_userId=42]"},
        {.name = "temporary password",
            .decode = fromArgsOf<ForceUserToChangeItsPasswordResponse>,
            .args = Args().int32(5).byteArray("").int64(42).string("Xk42-tmp-pass"),
            .text = "ForceUserToChangeItsPasswordResponse[m_requestId=5, " + NoError
                + ", m_userId=42, m_newTemporaryPassword.length()=13]"},
        {.name = "temporary password as a ByteArray: masked",
            .decode = fromArgsOf<ForceUserToChangeItsPasswordResponse>,
            .args = Args().int32(5).byteArray("").int64(42).byteArray("Xk42-tmp-pass"),
            .isNull = true,
            .text
            = "ForceUserToChangeItsPasswordResponse[Null, m_userId=0, m_newTemporaryPassword.length()=0]",
            .logLines
            = {maskedWrongArgsLine("ArgList[Int32:5, ByteArray(length=0), Int64:42, ByteArray(length=13)]")}},
    });

    // A refusal still writes the user id and the (empty) password after the error.
    const ResponseError error(QStringLiteral("User not found by userId=42."));
    // The list has the same four elements as on success. QString() is a null string and is
    // expected as an empty String element, not as a missing one; Qt compares null and empty
    // strings as equal.
    EXPECT_EQ(ForceUserToChangeItsPasswordResponse(5, error, 42, QString()).toArgs(),
        Args().int32(5).byteArray(error.toByteArray()).int64(42).string("").list());
}

// Lookup by id works with sets, search with a list. Requested ids 7, 2, 7 lose the duplicate and
// become 2, 7; users sent as 42, 7 come out as 7, 42 and are written back in that order. A search
// result keeps 42 before 7, so the sender's order reaches the receiver.
TEST(UserMessagesTest, Lookup)
{
    const User maria = storedUser(42, QStringLiteral("maria"));
    const User jo = storedUser(7, QStringLiteral("jo"));
    // The higher id comes first, so the set case shows the reordering and the search case shows
    // that none takes place. With jo first, both would look alike.
    const QByteArray bothBytes = UserSerializer::toByteArray(QList<User> {maria, jo});
    // One bad user rejects the whole list. Here it is the single byte x wrapped as a ByteArray in
    // a list, which takes 6 bytes, 1 of content and 5 around it, and the log gives that outer
    // length. The three bytes xyz fail a level earlier, as they form no list, yet lead to the same
    // pair of log lines. The search phrase keeps its outer spaces.
    checkDecodeCases({
        {.name = "ids 7, 2, 7",
            .decode = fromArgsOf<UsersByUserIdsRequest>,
            .args = Args().int32(5).int64List({7, 2, 7}),
            .text = "UsersByUserIdsRequest[requestId()=5, m_userIds={2,7}]",
            .writtenArgs = Args().int32(5).int64List({2, 7})},
        {.name = "ids as packed bytes",
            .decode = fromArgsOf<UsersByUserIdsRequest>,
            .args = Args().int32(5).byteArray(packedIds({7})),
            .isNull = true,
            .text = "UsersByUserIdsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "no users",
            .decode = fromArgsOf<UsersByUserIdsResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "UsersByUserIdsResponse[m_requestId=5, " + NoError + ", m_users=UserSet[]]"},
        {.name = "two users, kept by id",
            .decode = fromArgsOf<UsersByUserIdsResponse>,
            .args = Args().int32(5).byteArray(bothBytes),
            .text = "UsersByUserIdsResponse[m_requestId=5, " + NoError + ", m_users=UserSet[7, 42]]",
            .writtenArgs = Args().int32(5).byteArray(UserSerializer::toByteArray(QList<User> {jo, maria})),
            .check =
                [jo, maria](const NetworkMessage &message) {
                    EXPECT_EQ(static_cast<const UsersByUserIdsResponse &>(message).users(),
                        UserSet(QList<User> {jo, maria}));
                }},
        {.name = "a user element that is no user: the list shows by its length only",
            .decode = fromArgsOf<UsersByUserIdsResponse>,
            .args = Args().int32(5).byteArray(Args().byteArray("x").list().toByteArray()),
            .isNull = true,
            .text = "UsersByUserIdsResponse[Null, m_users=UserSet[]]",
            .logLines = {"\"Cannot create ArgList from QByteArray\"",
                maskedWrongArgsLine("ArgList[Int32:5, ByteArray(length=6)]")}},
        {.name = "search",
            .decode = fromArgsOf<SearchUserRequest>,
            .args = Args().int32(5).string(" mar "),
            .text = "SearchUserRequest[m_searchPhrase= mar ]"},
        {.name = "search without a phrase",
            .decode = fromArgsOf<SearchUserRequest>,
            .args = Args().int32(5),
            .isNull = true,
            .text = "SearchUserRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "found users keep their order",
            .decode = fromArgsOf<SearchUserResponse>,
            .args = Args().int32(5).byteArray(bothBytes),
            .text = "SearchUserResponse[m_requestId=5, " + NoError + ", m_foundUsers.size()=2]",
            .check =
                [maria, jo](const NetworkMessage &message) {
                    // The parentheses around the list are needed: EXPECT_EQ is a macro, and the
                    // preprocessor would take the comma inside the braces as the start of a third
                    // argument. The text shows just a size of 2, so the order is checked here.
                    EXPECT_EQ(static_cast<const SearchUserResponse &>(message).foundUsers(),
                        (QList<User> {maria, jo}));
                }},
        {.name = "found users that are no list",
            .decode = fromArgsOf<SearchUserResponse>,
            .args = Args().int32(5).byteArray("xyz"),
            .isNull = true,
            .text = "SearchUserResponse[Null, m_foundUsers.size()=0]",
            .logLines = {"\"Cannot create ArgList from QByteArray\"",
                maskedWrongArgsLine("ArgList[Int32:5, ByteArray(length=3)]")}},
    });

    // No users: the request id and one empty ByteArray, both ways.
    EXPECT_EQ(UsersByUserIdsResponse(5, UserSet()).toArgs(), Args().int32(5).byteArray("").list());
}

// An import is one ByteArray that holds a list of serialized records. An empty ByteArray is a
// valid import of zero records, whereas a truncated record makes the entire request null.
TEST(UserMessagesTest, ImportUsers)
{
    // The two records differ in status, flag, profile and in filled against empty sets. The sets
    // of this one, 9 and 3 against 3 alone, are unequal, so exchanging them would change the
    // record.
    const UserToImport first(QStringLiteral("ann"), QStringLiteral("pw-ann-1"), UserStatus::Active, true,
        profileOf(QStringLiteral("Ann")), FlatSet<qint64> {9, 3}, FlatSet<qint64> {3});
    const UserToImport second(QStringLiteral("bo"), QStringLiteral("pw-bo-22"), UserStatus::Suspended, false,
        UserProperties(), FlatSet<qint64>(), FlatSet<qint64>());
    const QByteArray records = UserToImportSerializer::toByteArray(QList<UserToImport> {first, second});
    // The length in the truncated case follows from the first record. With N bytes, chopped(3)
    // leaves N - 3, and wrapping them as a ByteArray in a list adds 5, just as the single byte x
    // becomes 6 in the lookup cases; the result is N + 2. Computing it keeps the case right when a
    // record grows. The masked line is the sole one expected here, without the line about the
    // inner list that a broken User element adds.
    checkDecodeCases({
        {.name = "two records",
            .decode = fromArgsOf<ImportUsersRequest>,
            .args = Args().int32(5).byteArray(records),
            .text = "ImportUsersRequest[m_usersToImport.size()=2]",
            .check =
                [first, second](const NetworkMessage &message) {
                    // The text gives just the number of records, so their contents and order are
                    // compared here.
                    EXPECT_EQ(static_cast<const ImportUsersRequest &>(message).usersToImport(),
                        (QList<UserToImport> {first, second}));
                }},
        {.name = "no records",
            .decode = fromArgsOf<ImportUsersRequest>,
            .args = Args().int32(5).byteArray(""),
            .text = "ImportUsersRequest[m_usersToImport.size()=0]"},
        {.name = "a truncated record: the list shows by its length only",
            .decode = fromArgsOf<ImportUsersRequest>,
            .args = Args().int32(5).byteArray(
                Args().byteArray(UserToImportSerializer::toByteArray(first).chopped(3)).list().toByteArray()),
            .isNull = true,
            .text = "ImportUsersRequest[Null]",
            .logLines
            = {maskedWrongArgsLine(QStringLiteral("ArgList[Int32:5, ByteArray(length=%1)]")
                                       .arg(UserToImportSerializer::toByteArray(first).size() + 2))}},
        {.name = "imported",
            .decode = fromArgsOf<ImportUsersResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "ImportUsersResponse[m_requestId=5, " + NoError + "]"},
    });
}

} // namespace user_messages_test
