#include "TcpOutgoingMessage.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "UsersToRoomsChart.h"
#include "impl/BoundedDecompression.h"
#include "impl/NetworkMessageUtil.h"
#include "serialization/DataFrame.h"
#include "tasks/CreateUsersToRoomsChartResponseTask.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

namespace csp = client_server_protocol;
using network_message_processor_impl::CreateUsersToRoomsChartResponseTask;

// A chart task whose checksum step can be held until released, or made to throw.
class ResponseTaskTestChartTask : public CreateUsersToRoomsChartResponseTask
{
public:
    ResponseTaskTestChartTask(const csp::UsersToRoomsChartRequest &request, const UsersToRoomsChart &chart,
        QSemaphore *gate = nullptr, bool throws = false)
        : CreateUsersToRoomsChartResponseTask(request, chart)
        , m_gate(gate)
        , m_throws(throws)
    { }

protected:
    QByteArray chartChecksum() const override
    {
        if (m_gate != nullptr)
            m_gate->acquire();
        if (m_throws)
            throw std::runtime_error("chart broken");
        return CreateUsersToRoomsChartResponseTask::chartChecksum();
    }

private:
    QSemaphore *m_gate;
    bool m_throws;
};

// Chart tasks on the global thread pool, their responses collected on the main thread in the
// order in which they arrive.
class ResponseTaskTest : public ::testing::Test
{
protected:
    static UsersToRoomsChart chart()
    {
        UserToRoomRelationSet relations;
        relations.insert(UserToRoomRelation(1, 10, {}));
        relations.insert(UserToRoomRelation(2, 10, {}));
        return UsersToRoomsChart(1, {{1, 100}, {2, 200}}, {{10, 300}}, relations);
    }

    void start(CreateUsersToRoomsChartResponseTask *task)
    {
        QObject::connect(task, &CreateUsersToRoomsChartResponseTask::done, &m_receiver,
            [this](const network_message_processor_impl::TaskResponse<csp::UsersToRoomsChartResponse>
                    &response) { m_responses.emplace_back(response.take()); });
        QThreadPool::globalInstance()->start(task, 0);
    }

    bool waitFor(std::size_t count)
    {
        return test_support::runEventLoopUntil([this, count] { return m_responses.size() >= count; }, 30000);
    }

    QObject m_receiver;
    std::vector<std::unique_ptr<csp::UsersToRoomsChartResponse>> m_responses;
};

TEST_F(ResponseTaskTest, ChartIsNullForTheCurrentChecksumAndWholeOtherwise)
{
    const UsersToRoomsChart current = chart();
    const QList<QByteArray> checksums
        = {current.checksum(), QByteArray(), current.checksum().left(19), QByteArray(20, '\0')};
    for (qsizetype i = 0; i < checksums.size(); ++i)
        start(new CreateUsersToRoomsChartResponseTask(
            csp::UsersToRoomsChartRequest(qint32(i + 1), checksums.at(i)), current));
    ASSERT_TRUE(waitFor(4));
    for (const auto &response : m_responses) {
        SCOPED_TRACE(response->requestId());
        EXPECT_FALSE(response->error().isError());
        if (response->requestId() == 1)
            EXPECT_TRUE(response->chart().isNull());
        else
            EXPECT_EQ(response->chart(), current);
    }
}

TEST_F(ResponseTaskTest, ThrowingTaskStillAnswers)
{
    test_support::LogCapture log;
    start(new ResponseTaskTestChartTask(
        csp::UsersToRoomsChartRequest(5, QByteArray()), chart(), nullptr, true));
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(m_responses.front()->requestId(), 5);
    EXPECT_EQ(m_responses.front()->error().errorText(), QStringLiteral("Cannot create UsersToRoomsChart"));
    EXPECT_TRUE(m_responses.front()->chart().isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("chart broken")));
}

TEST_F(ResponseTaskTest, TasksAnswerInTheOrderTheyFinishEachWithItsOwnId)
{
    // Two tasks at once, whatever the number of cores: the first waits while the second answers.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threadCount = pool->maxThreadCount();
    pool->setMaxThreadCount(qMax(threadCount, 2));
    const auto restoreThreadCount
        = qScopeGuard([pool, threadCount] { pool->setMaxThreadCount(threadCount); });
    QSemaphore firstGate;
    start(new ResponseTaskTestChartTask(csp::UsersToRoomsChartRequest(1, QByteArray()), chart(), &firstGate));
    start(new ResponseTaskTestChartTask(csp::UsersToRoomsChartRequest(2, chart().checksum()), chart()));
    ASSERT_TRUE(waitFor(1));
    firstGate.release();
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(m_responses.at(0)->requestId(), 2);
    EXPECT_TRUE(m_responses.at(0)->chart().isNull());
    EXPECT_EQ(m_responses.at(1)->requestId(), 1);
    EXPECT_EQ(m_responses.at(1)->chart(), chart());
}

// A handler that goes before its task's answer reaches it: the response on its way is deleted
// with the queued call instead of being lost. The response shares the chart's maps with the
// test's copy until it is deleted, so the test sees it go.
TEST_F(ResponseTaskTest, AnAnswerWhoseReceiverWentFirstGoesWithTheQueuedCall)
{
    const UsersToRoomsChart kept = chart();
    auto receiver = std::make_unique<QObject>();
    bool isDelivered = false;
    auto *task
        = new CreateUsersToRoomsChartResponseTask(csp::UsersToRoomsChartRequest(7, QByteArray()), kept);
    QObject::connect(task, &CreateUsersToRoomsChartResponseTask::done, receiver.get(),
        [&isDelivered](const network_message_processor_impl::TaskResponse<csp::UsersToRoomsChartResponse> &) {
            isDelivered = true;
        });
    QThreadPool::globalInstance()->start(task, 0);
    // The answer is posted to the main thread, and its receiver goes before the loop runs.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    EXPECT_FALSE(kept.userIdToLastModifiedPairs().isDetached()) << "the answer holds the whole chart";
    receiver.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(isDelivered);
    EXPECT_TRUE(test_support::runEventLoopUntil([&kept] {
        return kept.userIdToLastModifiedPairs().isDetached();
    })) << "the answer was not deleted";
}

// A chart task that takes the client's copy to be out of date without working out the checksum
// of a large chart.
class ResponseTaskTestOutOfDateChartTask : public CreateUsersToRoomsChartResponseTask
{
public:
    using CreateUsersToRoomsChartResponseTask::CreateUsersToRoomsChartResponseTask;

protected:
    QByteArray chartChecksum() const override { return QByteArray(20, 'x'); }
};

// A chart whose arguments unpack to more than a client inflates: one user's memberships of
// 400,000-odd rooms, plain just past 64 MiB, compressed to a small part of that and so within
// the frame limit. A client that takes compression could not read that frame: it gets the
// error response (on the wire the null chart), and the server logs the size and the bound.
TEST_F(ResponseTaskTest, ChartThatInflatesPastWhatAClientInflatesIsRefusedToACompressingClient)
{
    using client_server_protocol_impl::BoundedDecompression;
    const qint64 inflateBound = BoundedDecompression::MaxUncompressedSize;
    // Each membership takes at least the bytes of the first on its own.
    const qint64 relationBytes
        = client_server_protocol_impl::NetworkMessageUtil::toByteArray(UserToRoomRelation(1, 1, {})).size();
    QList<UserToRoomRelation> relations;
    for (qint64 roomId = 1; roomId <= inflateBound / relationBytes + 1; ++roomId)
        relations.append(UserToRoomRelation(1, roomId, {}));
    const UsersToRoomsChart big(1, {{1, 100}}, {}, UserToRoomRelationSet(relations));
    relations.clear();

    CreateUsersToRoomsChartResponseTask::FrameForm form;
    form.compression = TcpOutgoingMessage::Compression::Allowed;
    form.maxPayloadSize = DataFrame::DefaultMaxDataLength;
    auto *task
        = new ResponseTaskTestOutOfDateChartTask(csp::UsersToRoomsChartRequest(2, QByteArray()), big, form);
    TcpOutgoingMessagePointer answer;
    QObject::connect(task, &CreateUsersToRoomsChartResponseTask::encoded, &m_receiver,
        [&answer](const TcpOutgoingMessagePointer &encoded) { answer = encoded; });
    test_support::LogCapture log;
    QThreadPool::globalInstance()->start(task, 0);
    ASSERT_TRUE(test_support::runEventLoopUntil([&answer] { return answer != nullptr; }, 600000))
        << "no answer from the chart task";

    const QList<test_support::CapturedLogLine> refusals
        = log.linesContaining(QStringLiteral("UsersToRoomsChart not sent: its arguments of about"));
    ASSERT_EQ(refusals.size(), 1) << "the chart went out";
    EXPECT_TRUE(refusals.first().text.contains(
        QStringLiteral("inflate past the limit of %1 bytes").arg(inflateBound)))
        << refusals.first().text.toStdString();
    const QByteArray frame = answer->frame(TcpOutgoingMessage::Compression::Allowed);
    const std::unique_ptr<csp::NetworkMessage> message(
        csp::NetworkMessage::createFromByteArray(frame.mid(DataFrame::HeaderLength)));
    ASSERT_NE(message, nullptr) << "the answer sent does not decode";
    ASSERT_EQ(message->type(), csp::NetworkMessageType::UsersToRoomsChartResponse);
    const auto &response = static_cast<const csp::UsersToRoomsChartResponse &>(*message);
    EXPECT_EQ(response.requestId(), 2);
    EXPECT_TRUE(response.chart().isNull());
}

} // namespace
