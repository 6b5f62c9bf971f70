#include "UserSliceWalk.h"

#include "Engine.h"
#include "User.h"
#include "UserEngine.h"

#include "exceptions/DataLayerException.h"

#include <QDebug>

#include <limits>
#include <utility>

void UserSliceWalk::start(Engine *engine, QObject *context, Visitor visit, Finish finish, int sliceRows)
{
    auto *walk = new UserSliceWalk(engine, context, std::move(visit), std::move(finish), sliceRows);
    walk->postSlice();
}

UserSliceWalk::UserSliceWalk(Engine *engine, QObject *context, Visitor visit, Finish finish, int sliceRows)
    : QObject(context)
    , m_engine(engine)
    , m_visit(std::move(visit))
    , m_finish(std::move(finish))
    , m_sliceRows(qMax(1, sliceRows))
    // Below every id: the walk starts where the user cache's own walk does.
    , m_afterUserId(std::numeric_limits<qint64>::min())
{ }

void UserSliceWalk::postSlice()
{
    QMetaObject::invokeMethod(this, &UserSliceWalk::readSlice, Qt::QueuedConnection);
}

void UserSliceWalk::readSlice()
{
    UserSet slice;
    try {
        slice = m_engine->userEngine()->usersAfterUserId(m_afterUserId, m_sliceRows);
    } catch (const DataLayerException &exception) {
        qCritical() << "Can't read the users:" << exception.toString();
        const Finish finish = std::move(m_finish);
        deleteLater();
        finish(Outcome::Failed);
        return;
    }
    if (!slice.isEmpty()) {
        m_afterUserId = slice.at(slice.size() - 1).userId();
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
