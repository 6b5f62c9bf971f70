#include "CoMemberSliceWalk.h"

#include "Engine.h"
#include "UserToRoomRelationEngine.h"

#include "exceptions/DataLayerException.h"

#include <QDebug>

#include <limits>
#include <utility>

void CoMemberSliceWalk::start(
    Engine *engine, QObject *context, qint64 userId, Visitor visit, Finish finish, int sliceUsers)
{
    auto *walk
        = new CoMemberSliceWalk(engine, context, userId, std::move(visit), std::move(finish), sliceUsers);
    walk->postSlice();
}

CoMemberSliceWalk::CoMemberSliceWalk(
    Engine *engine, QObject *context, qint64 userId, Visitor visit, Finish finish, int sliceUsers)
    : QObject(context)
    , m_engine(engine)
    , m_userId(userId)
    , m_visit(std::move(visit))
    , m_finish(std::move(finish))
    , m_sliceUsers(qMax(1, sliceUsers))
    , m_afterUserId(std::numeric_limits<qint64>::min())
{ }

void CoMemberSliceWalk::postSlice()
{
    QMetaObject::invokeMethod(this, &CoMemberSliceWalk::readSlice, Qt::QueuedConnection);
}

void CoMemberSliceWalk::readSlice()
{
    FlatSet<qint64> slice;
    try {
        slice = m_engine->userToRoomRelationEngine()->coMemberUserIdsAfter(
            m_userId, m_afterUserId, m_sliceUsers);
    } catch (const DataLayerException &exception) {
        qCritical() << "Can't read the co-members:" << exception.toString();
        const Finish finish = std::move(m_finish);
        deleteLater();
        finish(Outcome::Failed);
        return;
    }
    if (!slice.isEmpty()) {
        m_afterUserId = slice.values().constLast();
        m_visit(slice);
    }
    if (slice.size() == m_sliceUsers) {
        postSlice();
        return;
    }
    const Finish finish = std::move(m_finish);
    deleteLater();
    finish(Outcome::Complete);
}
