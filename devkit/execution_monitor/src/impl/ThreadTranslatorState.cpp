#include "impl/ThreadTranslatorState.h"

#include "impl/CrashSignals.h"

#include <QThreadStorage>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace execution_monitor_impl {

namespace {

// Building a crash report (symbol look-ups, text formatting, the logger's file output) needs a
// roomy stack; pages that are never touched cost no memory.
constexpr size_t AlternateStackSize = 1024 * 1024;

thread_local ThreadTranslatorState *currentState = nullptr;

QThreadStorage<ThreadTranslatorState *> &stateStorage()
{
    static QThreadStorage<ThreadTranslatorState *> storage;
    return storage;
}

quintptr currentThreadStackLow()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void *stackAddress = nullptr;
    size_t stackSize = 0;
    const bool ok = pthread_attr_getstack(&attributes, &stackAddress, &stackSize) == 0;
    pthread_attr_destroy(&attributes);
    return ok ? reinterpret_cast<quintptr>(stackAddress) : 0;
}

} // namespace

ThreadTranslatorState::ThreadTranslatorState()
    : m_stackLow(currentThreadStackLow())
{
    installAlternateSignalStack();
}

ThreadTranslatorState::~ThreadTranslatorState()
{
    if (currentState == this)
        currentState = nullptr;
    restoreAlternateSignalStack();
}

ThreadTranslatorState *ThreadTranslatorState::current()
{
    if (currentState != nullptr)
        return currentState;
    installCrashSignalHandlers();
    auto *state = new ThreadTranslatorState();
    stateStorage().setLocalData(state);
    currentState = state;
    return state;
}

ThreadTranslatorState *ThreadTranslatorState::currentIfAny()
{
    return currentState;
}

void ThreadTranslatorState::installAlternateSignalStack()
{
    const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // One guard page below the stack: a handler that overflows it faults and the kernel ends
    // the process instead of the handler writing over other memory.
    const size_t mappingSize = AlternateStackSize + pageSize;
    void *mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    mprotect(mapping, pageSize, PROT_NONE);

    stack_t stack {};
    stack.ss_sp = static_cast<char *>(mapping) + pageSize;
    stack.ss_size = AlternateStackSize;
    stack.ss_flags = 0;
    stack_t previous {};
    if (sigaltstack(&stack, &previous) != 0) {
        munmap(mapping, mappingSize);
        return;
    }
    m_alternateStackMapping = mapping;
    m_alternateStackMappingSize = mappingSize;
    m_alternateStack = stack;
    m_previousAlternateStack = previous;
}

void ThreadTranslatorState::restoreAlternateSignalStack()
{
    if (m_alternateStackMapping == nullptr)
        return;
    stack_t active {};
    if (sigaltstack(nullptr, &active) != 0 || active.ss_sp != m_alternateStack.ss_sp
        || (active.ss_flags & SS_DISABLE) != 0) {
        // Someone else replaced or released our stack in the meantime; whoever did owns the
        // memory now, so it is neither restored nor unmapped here.
        return;
    }
    stack_t previous = m_previousAlternateStack;
    if ((previous.ss_flags & SS_DISABLE) != 0 || previous.ss_sp == nullptr) {
        previous = stack_t {};
        previous.ss_flags = SS_DISABLE;
    } else {
        previous.ss_flags = 0;
    }
    if (sigaltstack(&previous, nullptr) == 0)
        munmap(m_alternateStackMapping, m_alternateStackMappingSize);
    m_alternateStackMapping = nullptr;
}

} // namespace execution_monitor_impl
