#include "TcpOutputBatch.h"

#include "TcpOutgoingMessage.h"
#include "impl/TcpOutputBatchState.h"
#include "impl/TcpOutputMailbox.h"

#include <utility>
#include <vector>

using tcp_connection_impl::TcpOutputMailbox;

namespace {

struct CollectedOutput
{
    TcpOutputMailbox *mailbox = nullptr;
    std::vector<TcpOutputMailbox::Entry> entries;
};

struct OpenBatches
{
    int depth = 0;
    // One slot per mailbox used (there are as many as worker threads: a short list). The slots
    // and their vectors keep their capacity from one batch to the next.
    std::vector<CollectedOutput> collected;
    qsizetype usedSlots = 0;
};

thread_local OpenBatches openBatches;

} // namespace

TcpOutputBatch::TcpOutputBatch()
{
    ++openBatches.depth;
}

TcpOutputBatch::~TcpOutputBatch()
{
    if (--openBatches.depth == 0) {
        handOver();
    }
}

bool TcpOutputBatch::isOpen()
{
    return openBatches.depth > 0;
}

void TcpOutputBatch::handOver()
{
    // Taken out first, so that nothing collected while handing over can be lost.
    const qsizetype usedSlots = std::exchange(openBatches.usedSlots, 0);
    for (qsizetype i = 0; i < usedSlots; ++i) {
        CollectedOutput &slot = openBatches.collected[size_t(i)];
        slot.mailbox->postAll(slot.entries);
        slot.entries.clear();
        slot.mailbox = nullptr;
    }
}

namespace tcp_connection_impl {

void TcpOutputBatchState::collect(TcpOutputMailbox *mailbox, TcpOutputMailbox::Entry entry)
{
    for (qsizetype i = 0; i < openBatches.usedSlots; ++i) {
        CollectedOutput &slot = openBatches.collected[size_t(i)];
        if (slot.mailbox == mailbox) {
            slot.entries.push_back(std::move(entry));
            return;
        }
    }
    if (size_t(openBatches.usedSlots) == openBatches.collected.size()) {
        openBatches.collected.emplace_back();
    }
    CollectedOutput &slot = openBatches.collected[size_t(openBatches.usedSlots++)];
    slot.mailbox = mailbox;
    slot.entries.push_back(std::move(entry));
}

} // namespace tcp_connection_impl
