#pragma once

#include "tasks/PageBuildSlots.h"

#include <QtGlobal>

namespace network_message_processor_impl {

// Admits the messages of a page's first slice (PageSlice::BeforeASlot), shown by their texts'
// stored bytes before they are read, while the slice stays within PageBuildSlots::SmallPageRows
// messages and PageBuildSlots::SmallPageBytes of text; the first that would take it past either
// is turned away unread, and the slice then has not reached the end of the page.
class FirstSliceAdmission
{
public:
    bool admit(qint64 textBytes)
    {
        if (m_rows >= PageBuildSlots::SmallPageRows
            || m_textBytes + textBytes > PageBuildSlots::SmallPageBytes) {
            m_isStopped = true;
            return false;
        }
        ++m_rows;
        m_textBytes += textBytes;
        return true;
    }

    // Whether a message was turned away: the page goes on past the slice.
    bool isStopped() const { return m_isStopped; }

    // How many heads a slice asks for to learn whether the page goes on past a full slice: one
    // more than it may take, that one only shown, never read.
    static int headLimit(int remaining) { return qMin(remaining, PageBuildSlots::SmallPageRows + 1); }

private:
    int m_rows = 0;
    qint64 m_textBytes = 0;
    bool m_isStopped = false;
};

} // namespace network_message_processor_impl
