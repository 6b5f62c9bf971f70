/*
 * Replaces the editable part of a stored user's profile. The handler reads the user itself and
 * passes that copy to UserChangeRoutine::rewriteReadUser with a lambda that takes the fields over
 * one by one; the routine then sets the modification time and writes the user.
 */
#include "handlers/user/SetUserProfileFieldsRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "core/ResponseError.h"
#include "handlers/user/UserChangeRoutine.h"

#include <QDebug>

namespace network_message_processor_impl {

SetUserProfileFieldsRequestHandler::SetUserProfileFieldsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserProfileFieldsRequestHandler::handle()
{
    Engine *engine = server()->engine();
    const qint64 targetUserId = m_request.userId();
    // Read here and not through rewriteUser, which would turn a missing user into an error answer.
    const User stored = engine->userEngine()->userByUserId(targetUserId);
    if (stored.isNull()) {
        // Answered as done all the same: clients treat a profile edit of a vanished user as over.
        qCritical().noquote() << EngineErrorText::userNotFoundByUserId(targetUserId);
    } else {
        UserChangeRoutine::rewriteReadUser(engine, stored, [this](User &user) {
            const UserProperties &fields = m_request.userProfileFields();
            // Starts from the stored properties, so whatever is not assigned below survives, and a
            // client cannot change it through a profile edit. Each assignment is unconditional: a
            // field left empty in the request clears the stored one. A new profile field needs its
            // own line here.
            UserProperties properties = user.properties();
            properties.m_title = fields.m_title;
            properties.m_firstName = fields.m_firstName;
            properties.m_middleName = fields.m_middleName;
            properties.m_lastName = fields.m_lastName;
            properties.m_nickname = fields.m_nickname;
            properties.m_dateOfBirth = fields.m_dateOfBirth;
            properties.m_jobTitle = fields.m_jobTitle;
            properties.m_jobDepartment = fields.m_jobDepartment;
            properties.m_jobDescription = fields.m_jobDescription;
            properties.m_phoneNumbers = fields.m_phoneNumbers;
            properties.m_socialProfileUrls = fields.m_socialProfileUrls;
            properties.m_postalAddresses = fields.m_postalAddresses;
            // A profile holds exactly one e-mail address.
            properties.setEmailAddress(fields.firstEmailAddress());
            user.setProperties(properties);
        });
    }
    return new client_server_protocol::SetUserProfileFieldsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
