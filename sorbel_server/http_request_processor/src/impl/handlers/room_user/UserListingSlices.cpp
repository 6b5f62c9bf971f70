#include "impl/handlers/room_user/UserListingSlices.h"

#include "Engine.h"
#include "FlatSet.h"
#include "HttpResponse.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "exceptions/DataLayerException.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/PooledJsonAnswer.h"

#include <QDebug>
#include <QJsonArray>

#include <utility>

namespace http_request_processor_impl {

void UserListingSlices::start(HttpResponse *response, Engine *engine, const QMap<qint64, qint64> &userIds)
{
    if (response == nullptr)
        return;
    // The first slice is taken at once, in the turn of the chart.
    (new UserListingSlices(response, engine, userIds))->takeSlice();
}

UserListingSlices::UserListingSlices(
    HttpResponse *response, Engine *engine, const QMap<qint64, qint64> &userIds)
    : QObject(response)
    , m_response(response)
    , m_engine(engine)
    , m_userIds(userIds)
    , m_next(m_userIds.cbegin())
    // Generous room for the document's own keys.
    , m_worstCaseBytes(256)
{ }

void UserListingSlices::takeSlice()
{
    QList<qint64> sliceIds;
    sliceIds.reserve(qMin<qsizetype>(SliceUsers, m_userIds.size()));
    for (; m_next != m_userIds.cend() && sliceIds.size() < SliceUsers; ++m_next)
        sliceIds.append(m_next.key());
    UserSet slice;
    try {
        slice = m_engine->userEngine()->usersByUserIds(FlatSet<qint64>(sliceIds));
    } catch (const DataLayerException &exception) {
        qCritical() << "Can't read the users:" << exception.toString();
        deleteLater();
        JsonResponse::internalServerError(QStringLiteral("Can't read the users")).send(m_response);
        return;
    }
    // The users are shared copies; their forms are written where the document is built. The
    // most a form can take: each UTF-16 unit of the names as a six-byte escape, and generous
    // room for the fixed keys.
    for (const User &user : slice) {
        m_users.append(user);
        m_worstCaseBytes += 384 + 6 * qint64(user.userName().size() + user.displayName().size());
    }
    if (m_next == m_userIds.cend()) {
        send();
        return;
    }
    m_response->setBodyReservation(m_worstCaseBytes);
    QMetaObject::invokeMethod(this, &UserListingSlices::takeSlice, Qt::QueuedConnection);
}

void UserListingSlices::send()
{
    deleteLater();
    // The ids go with the users: the last holder of a whole organisation's worth lets them go
    // where the document is built, not on the main thread.
    PooledJsonAnswer::send(m_response, m_worstCaseBytes,
        [users = std::exchange(m_users, {}), userIds = std::exchange(m_userIds, {})]() mutable {
            QJsonArray forms;
            for (const User &user : std::as_const(users))
                forms.append(userToJsonObject(user));
            users = QList<User>();
            userIds = QMap<qint64, qint64>();
            return JsonResponse(QJsonObject {{QStringLiteral("users"), forms}}).toByteArray();
        });
}

} // namespace http_request_processor_impl
