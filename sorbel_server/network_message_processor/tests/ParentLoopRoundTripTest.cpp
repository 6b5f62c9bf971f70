/*
 * Checks over client connections that text messages cannot be made their own ancestors, and that
 * such loops already in the database can still be deleted. The fixture starts a server on a
 * temporary folder and binds one client to each of three users. Requests go out through the
 * writer, whose received messages are searched for the answers after a sync, while the engine is
 * asked directly what is stored. The member shows which events reach the other user of the room.
 */
#include "Engine.h"
#include "TextMessageEngine.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/create/CreateTextMessageResponse.h"
#include "text_message/delete/DeleteTextMessageRequest.h"
#include "text_message/delete/TextMessageDeletedEvent.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

namespace {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;

// Users 1 (the writer) and 2 share room 10, user 3 is alone in room 11; each has a frame
// client over TLS.
class ParentLoopRoundTripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<processor_test::ProcessorTestServer>(m_folder.path());
        for (const qint64 userId : {1, 2, 3})
            m_server->createUser(userId);
        m_server->createRoom(10, {1, 2});
        m_server->createRoom(11, {3});
        m_server->finishTurn();
        m_writer = std::make_unique<processor_test::FrameTestClient>(m_server.get());
        m_writer->bindTo(m_server->createSession(1));
        m_member = std::make_unique<processor_test::FrameTestClient>(m_server.get());
        m_member->bindTo(m_server->createSession(2));
        m_onlooker = std::make_unique<processor_test::FrameTestClient>(m_server.get());
        m_onlooker->bindTo(m_server->createSession(3));
    }

    // The clients were built with a plain pointer to the server, so they go before it.
    void TearDown() override
    {
        m_onlooker.reset();
        m_member.reset();
        m_writer.reset();
        m_server.reset();
    }

    // Takes the first response with this id, so each request in a test needs an id of its own.
    // Null means no answer has been received, which callers check before they dereference.
    const csp::Response *responseTo(qint32 requestId) const
    {
        for (const auto &message : m_writer->received()) {
            const auto *response = dynamic_cast<const csp::Response *>(message.data());
            if (response != nullptr && response->requestId() == requestId)
                return response;
        }
        return nullptr;
    }

    TextMessage stored(qint64 textMessageId) const
    {
        return m_server->engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    }

    // Writes rows as a database of an earlier version may hold them, behind the server's back.
    void insertRows(const QString &values)
    {
        // A second connection to the server's own database file, which gets past the refusal that
        // a create request would meet. A failed ASSERT leaves just this helper, not the calling
        // test.
        sqlite3 *database = nullptr;
        ASSERT_EQ(sqlite3_open(m_server->engine()->databaseFilePathName().toUtf8().constData(), &database),
            SQLITE_OK);
        const QString sql
            = QStringLiteral(
                  "INSERT INTO TEXT_MESSAGE (TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PARENT_TEXT_MESSAGE_ID, "
                  "TEXT_MESSAGE_TYPE, TEXT_MARKUP_TYPE, TEXT_MESSAGE_TEXT, PROPERTIES, CREATED_UTC_MILLIS, "
                  "LAST_MODIFIED_UTC_MILLIS) VALUES ")
            + values;
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(database, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        // Does nothing for null, which is what error still is after a successful insert.
        sqlite3_free(error);
        sqlite3_close(database);
        // The rows did not come through the engine, so its cache is cleared before the server is
        // asked about them.
        m_server->engine()->clearStorageCache();
    }

    static csp::CreateTextMessageRequest comment(qint32 requestId, qint64 roomId, qint64 parentTextMessageId)
    {
        return csp::CreateTextMessageRequest(requestId, roomId, parentTextMessageId, TextMessageType::Regular,
            TextMarkupType::TextPlain, QStringLiteral("reply"), QByteArray());
    }

    // Declared before the server so that it is destroyed after it, as the server works in this
    // folder.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    std::unique_ptr<processor_test::FrameTestClient> m_writer;
    std::unique_ptr<processor_test::FrameTestClient> m_member;
    std::unique_ptr<processor_test::FrameTestClient> m_onlooker;
};

// Ids are handed out in sequence, so a member can name the id its next message will get as
// that message's parent (or one further on, to build a loop). Such parents are refused, and
// deleting what was refused harms nothing.
TEST_F(ParentLoopRoundTripTest, ParentsThatAreNotYetStoredAreRefused)
{
    const qint64 k = m_server->createTextMessage(1, 10, QStringLiteral("K"));
    const qint64 elsewhere = m_server->createTextMessage(3, 11, QStringLiteral("elsewhere"));
    m_server->finishTurn();
    // The parents below are reckoned from this sequence: if K is 7, elsewhere is 8 and the next
    // message gets 9, which is k + 2.
    ASSERT_EQ(elsewhere, k + 1);
    m_writer->send(comment(1, 10, k + 2)); // gets id k + 2: its own parent
    m_writer->send(comment(2, 10, k + 4)); // k + 3 and k + 4 would answer each other
    m_writer->send(comment(3, 10, k + 3));
    m_writer->send(comment(4, 10, elsewhere)); // a parent in another room
    m_writer->send(csp::DeleteTextMessageRequest(5, k + 2));
    m_writer->send(comment(6, 10, k));
    m_writer->sync();
    for (const qint32 requestId : {1, 2, 3, 4}) {
        SCOPED_TRACE(requestId);
        const csp::Response *response = responseTo(requestId);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->error().errorText(), QStringLiteral("Cannot create text message in database."));
    }
    // Deleting an id that was never stored must still be answered; whether the answer carries an
    // error is left open.
    ASSERT_NE(responseTo(5), nullptr);
    const auto *accepted = dynamic_cast<const csp::CreateTextMessageResponse *>(responseTo(6));
    ASSERT_NE(accepted, nullptr);
    EXPECT_FALSE(accepted->error().isError());
    // A refused request uses up its id too. With K as 7 the four refused ones took 9 to 12, so the
    // accepted comment lies beyond this range.
    for (qint64 id = k + 2; id <= k + 5; ++id)
        EXPECT_TRUE(stored(id).isNull()) << id;
    EXPECT_EQ(stored(accepted->createdTextMessageId()).parentTextMessageId(), k);
    m_onlooker->sync();
    m_member->sync();
}

// Loops of parents already in the database are deleted once each, and the server goes on.
TEST_F(ParentLoopRoundTripTest, StoredLoopsOfParentsAreDeletedOnceEach)
{
    // The fourth value is the parent: 900 names itself, 901 and 902 name each other. Message 902
    // belongs to user 2, so the writer's delete of 901 also has to take another user's reply.
    insertRows(QStringLiteral("(900, 1, 10, 900, 0, 0, 'self', X'', 1, 1), "
                              "(901, 1, 10, 902, 0, 0, 'loop a', X'', 2, 2), "
                              "(902, 2, 10, 901, 0, 0, 'loop b', X'', 3, 3)"));
    // Empties the member's list first, so that the events counted below come from the two deletes.
    m_member->sync();
    m_member->clearReceived();
    m_writer->send(csp::DeleteTextMessageRequest(1, 900));
    m_writer->send(csp::DeleteTextMessageRequest(2, 901));
    m_writer->sync();
    ASSERT_NE(responseTo(1), nullptr);
    ASSERT_NE(responseTo(2), nullptr);
    m_member->sync();
    QList<qint64> deleted;
    for (const auto &event : m_member->receivedOf(NetworkMessageType::TextMessageDeletedEvent))
        deleted.append(static_cast<const csp::TextMessageDeletedEvent *>(event.data())->textMessageId());
    // Message 902 was not asked for: it goes as a reply to 901 and is reported before it.
    // Following the loop round again would add a repeated id and make the lists differ.
    EXPECT_EQ(deleted, (QList<qint64> {900, 902, 901}));
    for (const qint64 id : {900, 901, 902})
        EXPECT_TRUE(stored(id).isNull()) << id;
    m_onlooker->sync();
}

} // namespace
