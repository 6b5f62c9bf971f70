/*
 * Writes the server's basic permission records through set requests, reads them back through get
 * requests and compares them item by item. One template, checkRoundTrip(), does this for the
 * global, public room and private room records; each test picks the request types and the engine
 * getter. Requests go through a handler runner instead of a client connection, and an event
 * recorder on the engine shows whether a write counted as a change.
 */
#include "Engine.h"
#include "EngineEventRecorder.h"
#include "GlobalPermissions.h"
#include "PermissionState.h"
#include "RoomPermissions.h"
#include "ServerPropertyEngine.h"
#include "permissions/basic_global/BasicGlobalPermissionsRequest.h"
#include "permissions/basic_global/BasicGlobalPermissionsResponse.h"
#include "permissions/basic_global/SetBasicGlobalPermissionsRequest.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsRequest.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsResponse.h"
#include "permissions/private_room/SetBasicPrivateRoomPermissionsRequest.h"
#include "permissions/public_room/BasicPublicRoomPermissionsRequest.h"
#include "permissions/public_room/BasicPublicRoomPermissionsResponse.h"
#include "permissions/public_room/SetBasicPublicRoomPermissionsRequest.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

class BasicPermissionHandlerTest : public ::testing::Test
{
protected:
    BasicPermissionHandlerTest()
    {
        m_server.createUser(1, true);
        m_server.finishTurn();
        // The recorder is attached once the user exists and the turn is finished, so it starts
        // with the tests' own work.
        m_events.attach(m_server.engine());
    }

    int propertyChangeCount() const
    {
        // Counts each property change since the recorder was attached, whichever property it was.
        // Callers therefore compare with an earlier count.
        int count = 0;
        for (const auto &record : m_events.records())
            count += record.type == EngineEventType::ServerPropertyChangedEngineEvent ? 1 : 0;
        return count;
    }

    // Denied and granted items in an irregular pattern, so that a shifted or dropped item shows (the
    // bottom layers read an inherited item as granted).
    template<typename Record> static Record mixedRecord()
    {
        Record record;
        for (int index = 0; index < Record::ItemCount; ++index)
            record.item(index)
                = (index * index) % 3 == 1 ? PermissionState::Granted : PermissionState::Denied;
        return record;
    }

    // Writes the record, reads it back through the reader, writes it again unchanged.
    template<typename SetRequest, typename GetRequest, typename GetResponse, typename Record>
    void checkRoundTrip(const Record &record, Record (ServerPropertyEngine::*stored)())
    {
        // The record must differ from the stored one at this point, or the first write would raise
        // no event and the count below would fail.
        const int changesBefore = propertyChangeCount();
        auto set = m_runner.run(SetRequest(1, record), 1, {});
        ASSERT_NE(set, nullptr);
        EXPECT_FALSE(set->error().isError());
        // The member pointer selects the getter, so the stored value is checked apart from the get
        // handler. A fault in reading cannot hide one in writing.
        EXPECT_EQ((m_server.engine()->serverPropertyEngine()->*stored)(), record);
        EXPECT_EQ(propertyChangeCount(), changesBefore + 1);

        const auto get = m_runner.run(GetRequest(2), 1, {});
        ASSERT_NE(get, nullptr);
        // The cast is unchecked: GetResponse must be the class that answers GetRequest.
        const Record &readBack = static_cast<const GetResponse &>(*get).permissions();
        for (int index = 0; index < Record::ItemCount; ++index)
            EXPECT_EQ(readBack.item(index), record.item(index)) << "item " << index;

        // The same record again must succeed without a second event, so the total stays one above
        // the starting count.
        set = m_runner.run(SetRequest(3, record), 1, {});
        ASSERT_NE(set, nullptr);
        EXPECT_FALSE(set->error().isError());
        EXPECT_EQ(propertyChangeCount(), changesBefore + 1) << "an equal record is no change";
    }

    // The order of these members counts: the server needs the folder's path and the runner needs
    // the server's processor. Destruction runs backwards, so the recorder goes before the engine
    // it is attached to.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    processor_test::HandlerRunner m_runner {m_server.processor()};
    EngineEventRecorder m_events;
};

TEST_F(BasicPermissionHandlerTest, GlobalPermissionsRoundTripItemByItem)
{
    checkRoundTrip<client_server_protocol::SetBasicGlobalPermissionsRequest,
        client_server_protocol::BasicGlobalPermissionsRequest,
        client_server_protocol::BasicGlobalPermissionsResponse>(
        mixedRecord<GlobalPermissions>(), &ServerPropertyEngine::basicGlobalPermissions);
}

TEST_F(BasicPermissionHandlerTest, PublicRoomPermissionsRoundTripItemByItem)
{
    // Public and private rooms share the RoomPermissions type, so the compiler would not notice a
    // mixed-up getter; the comparison with the other record at the end does.
    checkRoundTrip<client_server_protocol::SetBasicPublicRoomPermissionsRequest,
        client_server_protocol::BasicPublicRoomPermissionsRequest,
        client_server_protocol::BasicPublicRoomPermissionsResponse>(
        mixedRecord<RoomPermissions>(), &ServerPropertyEngine::basicPublicRoomPermissions);
    // The private rooms' record is a record of its own.
    EXPECT_NE(m_server.engine()->serverPropertyEngine()->basicPrivateRoomPermissions(),
        mixedRecord<RoomPermissions>());
}

TEST_F(BasicPermissionHandlerTest, PrivateRoomPermissionsRoundTripItemByItem)
{
    checkRoundTrip<client_server_protocol::SetBasicPrivateRoomPermissionsRequest,
        client_server_protocol::BasicPrivateRoomPermissionsRequest,
        client_server_protocol::BasicPrivateRoomPermissionsResponse>(
        mixedRecord<RoomPermissions>(), &ServerPropertyEngine::basicPrivateRoomPermissions);
    // The mirror of the public room check: a private write must not reach the public record. Each
    // test has a fresh server, so that record has not been written before.
    EXPECT_NE(m_server.engine()->serverPropertyEngine()->basicPublicRoomPermissions(),
        mixedRecord<RoomPermissions>());
}

} // namespace
