#pragma once

#include "impl/Populator.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QtGlobal>

namespace initial_data_filler_impl {

// The private rooms of the test data: rooms between random pairs of accounts, about as many
// per account as configured. The pairs are drawn when the populator starts.
class PrivateRoomPopulator : public Populator
{
    Q_OBJECT

public:
    // Two user ids, the smaller first.
    using UserIdPair = QPair<qint64, qint64>;

    // No more pairs than this are drawn, however many accounts and rooms per account there are.
    static constexpr qint64 MaxPairs = 10'000'000;

    explicit PrivateRoomPopulator(TestDataFillerContext *context);

    // Distinct random pairs of the ids (ascending, unique), as many as pairTarget says.
    static QSet<UserIdPair> randomUserIdPairs(const QList<qint64> &userIds, int numberOfPrivateRoomsPerUser);
    // How many pairs randomUserIdPairs draws for idCount ids: the smaller of all pairs and
    // idCount * roomsPerUser / 2, at most MaxPairs; 0 for fewer than two ids or no rooms.
    static qint64 pairTarget(qint64 idCount, qint64 numberOfPrivateRoomsPerUser);

private slots:
    void createNextPrivateRooms();

private:
    void prepare() override;
    bool isFinished() const override;
    void createNextItem() override;
    void connectStepSlot(GreenTimer *timer) override;

    QList<UserIdPair> m_userIdPairs;
};

} // namespace initial_data_filler_impl
