// The message classes of users, user pictures and self-registration.
// One line per class: a request whose refusal is answered by its response is entered with
// addAnsweredByOnRefusal, every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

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

namespace client_server_protocol_impl {

// Enters the classes for accounts, user pictures and self-registration into the caller's table,
// unconditionally and in one pass. Most requests here are plain adds; only the setters of profile
// fields, admin role, status and user picture name a response as the answer to a refusal.
// UserThumbnailsResponse is half of an exchange whose request registerRoomMessageClasses enters,
// so both functions have to be called on a table that is to hold both sides.
void registerUserMessageClasses(MessageClassTable &table)
{
    using namespace client_server_protocol;
    // Users: creation and import (no error replies but their handlers')
    table.add<CreateUserRequest>();
    table.add<CreateUserResponse>();
    // The import has its own request and response, separate from those for creating a single user,
    // and shares their plain form.
    table.add<ImportUsersRequest>();
    table.add<ImportUsersResponse>();
    // Users: changes of one account
    table.add<SetUserNameRequest>();
    table.add<SetUserNameResponse>();
    // Setting the name or the password is a plain add, unlike the three setters that follow.
    // Moving an entry within this group does not change its form, but copying a neighbour's form
    // does.
    table.add<SetUserPasswordRequest>();
    table.add<SetUserPasswordResponse>();
    table.addAnsweredByOnRefusal<SetUserProfileFieldsRequest, SetUserProfileFieldsResponse>();
    table.add<SetUserProfileFieldsResponse>();
    // Admin role and status are set by separate requests, so each needs its own pair of template
    // arguments and its own line for the response.
    table.addAnsweredByOnRefusal<SetUserAdminRoleRequest, SetUserAdminRoleResponse>();
    table.add<SetUserAdminRoleResponse>();
    table.addAnsweredByOnRefusal<SetUserStatusRequest, SetUserStatusResponse>();
    table.add<SetUserStatusResponse>();
    // Back to plain add: forcing a password change follows the password setter, not the status
    // setter just above.
    table.add<ForceUserToChangeItsPasswordRequest>();
    table.add<ForceUserToChangeItsPasswordResponse>();
    // Users: lookup
    table.add<UsersByUserIdsRequest>();
    table.add<UsersByUserIdsResponse>();
    // Search and lookup by ids are separate exchanges, both without a refusal answer.
    table.add<SearchUserRequest>();
    table.add<SearchUserResponse>();
    // User pictures (the thumbnail request comes with the room messages)
    table.add<UserPicturesChecksumRequest>();
    table.add<UserPicturesChecksumResponse>();
    table.add<UserPictureRequest>();
    table.add<UserPictureResponse>();
    table.add<UserPictureChangedEvent>();
    // The one picture request here that names a refusal answer; the checksum and picture queries
    // above do not.
    table.addAnsweredByOnRefusal<SetUserPictureRequest, SetUserPictureResponse>();
    table.add<SetUserPictureResponse>();
    // Its request, UserThumbnailsRequest, is entered by registerRoomMessageClasses.
    table.add<UserThumbnailsResponse>();
    // Self-registration, before login (no error replies)
    table.add<UserSelfRegistrationRequirementsRequest>();
    table.add<UserSelfRegistrationRequirementsResponse>();
    // Each of the five self-registration requests is followed directly by its response. Sending a
    // verification code and checking it are two separate exchanges.
    table.add<IsUserNameAvailableRequest>();
    table.add<IsUserNameAvailableResponse>();
    table.add<SendEmailAddressVerificationCodeRequest>();
    table.add<SendEmailAddressVerificationCodeResponse>();
    table.add<CheckEmailAddressVerificationCodeRequest>();
    table.add<CheckEmailAddressVerificationCodeResponse>();
    table.add<UserSelfRegistrationRequest>();
    table.add<UserSelfRegistrationResponse>();
}

} // namespace client_server_protocol_impl
