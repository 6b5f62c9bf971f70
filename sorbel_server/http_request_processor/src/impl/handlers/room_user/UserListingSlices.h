#pragma once

#include "User.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QtGlobal>

class Engine;
class HttpResponse;

namespace http_request_processor_impl {

// Answers the users listing from the ids of the caller's chart: the users are taken from the
// engine a slice of ids per event-loop turn, so that however many users the listing holds
// (every account, for an administrator), no turn looks up more than a slice. While they are
// gathered the response reserves the most their forms may take; the document is then built
// from all of them as one (PooledJsonAnswer), the same bytes as when taken at once. A child of
// the response: nothing more is done once the response is gone.
class UserListingSlices : public QObject
{
    Q_OBJECT

public:
    static constexpr int SliceUsers = 1000;

    // userIds: the chart's users, ids to their last modification.
    static void start(HttpResponse *response, Engine *engine, const QMap<qint64, qint64> &userIds);

private:
    UserListingSlices(HttpResponse *response, Engine *engine, const QMap<qint64, qint64> &userIds);

    void takeSlice();
    void send();

    HttpResponse *m_response;
    Engine *m_engine;
    // Not changed while walked: the iterator stays on the chart's own copy.
    QMap<qint64, qint64> m_userIds;
    QMap<qint64, qint64>::const_iterator m_next;
    QList<User> m_users;
    qint64 m_worstCaseBytes;
};

} // namespace http_request_processor_impl
