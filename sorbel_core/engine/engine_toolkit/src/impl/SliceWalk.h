#pragma once

#include "exceptions/DataLayerException.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QtGlobal>

#include <utility>

class Engine;

// The walk behind UserSliceWalk, MembershipSliceWalk, CoMemberSliceWalk and SenderSliceWalk:
// reads one slice of at most sliceRows after the last one per event-loop turn, hands it to the
// visitor and calls finish once, when a slice comes back short or the database fails. Traits
// gives:
// - Walk: the public walk class (its Outcome, Visitor and Finish, a constructor taking the context);
// - Slice and Position: what a read returns and where the next read starts;
// - Position first() const: below every position;
// - Slice read(Engine *engine, const Position &after, int limit) const: the slice after a position;
// - static Position last(const Slice &slice): the position of a non-empty slice's last entry;
// - static const char *failureText(): what the log says before the database's error.
template<typename Traits> class SliceWalk final : public Traits::Walk
{
public:
    using Walk = typename Traits::Walk;
    using Slice = typename Traits::Slice;
    using Position = typename Traits::Position;
    using Outcome = typename Walk::Outcome;

    // Creates the walk as a child of context and posts its first slice to a later turn.
    static SliceWalk *start(Engine *engine, QObject *context, Traits traits, typename Walk::Visitor visit,
        typename Walk::Finish finish, int sliceRows)
    {
        auto *walk = new SliceWalk(
            engine, context, std::move(traits), std::move(visit), std::move(finish), sliceRows);
        walk->postSlice();
        return walk;
    }

private:
    SliceWalk(Engine *engine, QObject *context, Traits traits, typename Walk::Visitor visit,
        typename Walk::Finish finish, int sliceRows)
        : Walk(context)
        , m_engine(engine)
        , m_traits(std::move(traits))
        , m_visit(std::move(visit))
        , m_finish(std::move(finish))
        , m_sliceRows(qMax(1, sliceRows))
        , m_after(m_traits.first())
    { }

    // Dropped with the walk: nothing is read once it is deleted.
    void postSlice()
    {
        QMetaObject::invokeMethod(
            this, [this] { readSlice(); }, Qt::QueuedConnection);
    }

    void readSlice()
    {
        Slice slice;
        try {
            slice = m_traits.read(m_engine, m_after, m_sliceRows);
        } catch (const DataLayerException &exception) {
            qCritical() << Traits::failureText() << exception.toString();
            end(Outcome::Failed);
            return;
        }
        if (!slice.isEmpty()) {
            m_after = Traits::last(slice);
            m_visit(slice);
        }
        if (slice.size() == m_sliceRows) {
            postSlice();
            return;
        }
        end(Outcome::Complete);
    }

    // The finish function may delete the context, and with it the walk: nothing of the walk is
    // touched after it.
    void end(Outcome outcome)
    {
        const typename Walk::Finish finish = std::move(m_finish);
        this->deleteLater();
        finish(outcome);
    }

    Engine *m_engine;
    Traits m_traits;
    typename Walk::Visitor m_visit;
    typename Walk::Finish m_finish;
    int m_sliceRows;
    Position m_after;
};
