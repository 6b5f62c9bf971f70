#include "MembershipSliceWalk.h"

#include "Engine.h"
#include "UserToRoomRelationEngine.h"

#include "exceptions/DataLayerException.h"

#include <QDebug>

#include <limits>
#include <utility>

MembershipSliceWalk *MembershipSliceWalk::start(
    Engine *engine, QObject *context, Visitor visit, Finish finish, int sliceRows)
{
    auto *walk = new MembershipSliceWalk(engine, context, std::move(visit), std::move(finish), sliceRows);
    walk->postSlice();
    return walk;
}

MembershipSliceWalk::MembershipSliceWalk(
    Engine *engine, QObject *context, Visitor visit, Finish finish, int sliceRows)
    : QObject(context)
    , m_engine(engine)
    , m_visit(std::move(visit))
    , m_finish(std::move(finish))
    , m_sliceRows(qMax(1, sliceRows))
    // Below every pair.
    , m_afterUserId(std::numeric_limits<qint64>::min())
    , m_afterRoomId(std::numeric_limits<qint64>::min())
{ }

void MembershipSliceWalk::postSlice()
{
    QMetaObject::invokeMethod(this, &MembershipSliceWalk::readSlice, Qt::QueuedConnection);
}

void MembershipSliceWalk::readSlice()
{
    UserToRoomRelationSet slice;
    try {
        slice = m_engine->userToRoomRelationEngine()->userToRoomRelationsAfter(
            m_afterUserId, m_afterRoomId, m_sliceRows);
    } catch (const DataLayerException &exception) {
        qCritical() << "Can't read the room memberships:" << exception.toString();
        const Finish finish = std::move(m_finish);
        deleteLater();
        finish(Outcome::Failed);
        return;
    }
    if (!slice.isEmpty()) {
        m_afterUserId = slice.at(slice.size() - 1).userId();
        m_afterRoomId = slice.at(slice.size() - 1).roomId();
        m_visit(slice);
    }
    if (slice.size() == m_sliceRows) {
        postSlice();
        return;
    }
    const Finish finish = std::move(m_finish);
    deleteLater();
    finish(Outcome::Complete);
}
