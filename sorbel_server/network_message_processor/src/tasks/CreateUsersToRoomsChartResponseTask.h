#pragma once

#include "UsersToRoomsChart.h"
#include "tasks/TaskResponse.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QByteArray>
#include <QObject>
#include <QRunnable>

namespace network_message_processor_impl {

// Compares a user's users-to-rooms chart with the checksum of the client's copy on a thread
// of the global pool: a matching checksum is answered with the null chart, any other with
// the whole chart. Works on its own copies only; the pool deletes the task after run.
//
// The work runs guarded: an exception is logged by the execution monitor and answered with
// "Cannot create UsersToRoomsChart", so the request is always answered and its handler freed.
class CreateUsersToRoomsChartResponseTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    CreateUsersToRoomsChartResponseTask(
        const client_server_protocol::UsersToRoomsChartRequest &request, const UsersToRoomsChart &chart);

    void run() override;

signals:
    void done(
        const network_message_processor_impl::TaskResponse<client_server_protocol::UsersToRoomsChartResponse>
            &response);

protected:
    // The checksum of the chart as clients compute it.
    virtual QByteArray chartChecksum() const;

private:
    const client_server_protocol::UsersToRoomsChartRequest m_request;
    const UsersToRoomsChart m_chart;
};

} // namespace network_message_processor_impl
