#include "tasks/PageBuildSlots.h"

#include <QGlobalStatic>

#include <algorithm>

namespace network_message_processor_impl {

namespace {
Q_GLOBAL_STATIC(PageBuildSlots, processPageBuildSlots)
} // namespace

PageBuildSlot::PageBuildSlot(PageBuildSlots *owner)
    : m_slots(owner)
{ }

PageBuildSlot::~PageBuildSlot()
{
    if (m_slots != nullptr) {
        m_slots->release();
    }
}

PageBuildSlots::PageBuildSlots(int slotCount, QObject *parent)
    : QObject(parent)
    , m_slotCount(std::max(1, slotCount))
{ }

PageBuildSlots *PageBuildSlots::instance()
{
    return processPageBuildSlots();
}

void PageBuildSlots::acquire(QObject *context, std::function<void(std::unique_ptr<PageBuildSlot>)> start)
{
    // Never inside the caller's turn, which may be handing on many requests: every read is a
    // turn of its own.
    m_waiting.append(Waiter {QPointer<QObject>(context), std::move(start)});
    postGrant();
}

void PageBuildSlots::postGrant()
{
    if (m_isGrantPosted || m_waiting.isEmpty() || m_busyCount >= m_slotCount) {
        return;
    }
    m_isGrantPosted = true;
    QMetaObject::invokeMethod(this, &PageBuildSlots::grantWaiting, Qt::QueuedConnection);
}

void PageBuildSlots::release()
{
    --m_busyCount;
    // The next page is read in a turn of its own, not inside whatever ended the last build.
    postGrant();
}

void PageBuildSlots::grantWaiting()
{
    m_isGrantPosted = false;
    while (m_busyCount < m_slotCount && !m_waiting.isEmpty()) {
        Waiter waiter = m_waiting.takeFirst();
        if (waiter.context.isNull()) {
            continue;
        }
        ++m_busyCount;
        waiter.start(std::make_unique<PageBuildSlot>(this));
        // One read per turn: what is left is granted in the next.
        postGrant();
        return;
    }
}

void PageBuildSlots::readInSlices(QObject *context, std::function<PageReadProgress()> readSlice)
{
    m_reading.append(Reader {QPointer<QObject>(context), std::move(readSlice)});
    postSlice();
}

void PageBuildSlots::postSlice()
{
    if (m_isSlicePosted || m_reading.isEmpty()) {
        return;
    }
    m_isSlicePosted = true;
    QMetaObject::invokeMethod(this, &PageBuildSlots::readNextSlice, Qt::QueuedConnection);
}

void PageBuildSlots::readNextSlice()
{
    m_isSlicePosted = false;
    while (!m_reading.isEmpty()) {
        Reader reader = m_reading.takeFirst();
        if (reader.context.isNull()) {
            continue;
        }
        // One slice per turn: a page with more to read goes behind the others.
        if (reader.readSlice() == PageReadProgress::MoreToRead && !reader.context.isNull()) {
            m_reading.append(std::move(reader));
        }
        break;
    }
    postSlice();
}

} // namespace network_message_processor_impl
