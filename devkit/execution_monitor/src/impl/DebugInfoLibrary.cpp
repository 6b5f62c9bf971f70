/*
 * Finds the module, function and source line behind a code address. moduleInfo() asks the dynamic
 * linker which loaded segment holds the address; symbolFromAddress() and lineFromAddress() ask
 * libbacktrace when it is compiled in, and function names fall back to dladdr(). The C callbacks
 * write into small search structures on the caller's stack, and the methods copy the results out.
 * A look-up that finds nothing returns false, which callers must expect for stripped or unknown
 * code.
 */
#include "impl/DebugInfoLibrary.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <mutex>

#if defined(SORBEL_HAVE_LIBBACKTRACE)
#include <backtrace.h>
#endif

namespace execution_monitor_impl {

namespace {

// The mutex is not recursive: no code that holds it may call instance() or a look-up method.
// demangle() takes no lock, so the callbacks can use it while a look-up holds the mutex.
std::mutex &libraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct ModuleSearch
{
    quintptr address = 0;
    bool found = false;
    bool isExecutable = false;
    const char *name = nullptr;
};

// Called by dl_iterate_phdr() once per loaded module; 0 moves on to the next and 1 stops the
// search. Segment addresses are relative to the load address: with dlpi_addr 0x5000, p_vaddr
// 0x1000 and p_memsz 0x200, the segment covers 0x6000 to 0x61ff.
int findModule(dl_phdr_info *info, size_t, void *argument)
{
    auto *search = static_cast<ModuleSearch *>(argument);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const quintptr start = info->dlpi_addr + header.p_vaddr;
        if (search->address >= start && search->address < start + header.p_memsz) {
            search->found = true;
            // The linker reports the main program with an empty name, so moduleInfo() puts in
            // m_executablePath instead.
            search->isExecutable = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
            // The string belongs to the linker and is valid only while the module stays loaded.
            search->name = info->dlpi_name;
            return 1;
        }
    }
    return 0;
}

#if defined(SORBEL_HAVE_LIBBACKTRACE)
void ignoreError(void *, const char *, int)
{
    // Missing debugging information only means fewer details in the frames.
}

struct LineLookup
{
    bool found = false;
    QString file;
    int line = 0;
    QString function;
};

int takeInnermostLine(void *argument, uintptr_t, const char *file, int line, const char *function)
{
    auto *lookup = static_cast<LineLookup *>(argument);
    if (file == nullptr && function == nullptr)
        return 0;
    lookup->found = true;
    if (file != nullptr && line > 0) {
        lookup->file = QString::fromUtf8(file);
        lookup->line = line;
    }
    if (function != nullptr)
        lookup->function = DebugInfoLibrary::demangle(function);
    return 1; // the innermost (inlined) frame is enough
}

struct SymbolLookup
{
    QString name;
};

void takeSymbol(void *argument, uintptr_t, const char *symbol, uintptr_t, uintptr_t)
{
    // Without a symbol the name stays empty, which sends symbolFromAddress() on to the debugging
    // information.
    if (symbol != nullptr)
        static_cast<SymbolLookup *>(argument)->name = DebugInfoLibrary::demangle(symbol);
}
#endif

} // namespace

DebugInfoLibrary::DebugInfoLibrary()
{
    m_executablePath = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
#if defined(SORBEL_HAVE_LIBBACKTRACE)
    // The null file name lets libbacktrace find the executable itself, and 1 asks for a state that
    // several threads may use. On failure m_state stays null and symbolFromAddress() goes straight
    // to dladdr().
    m_state = backtrace_create_state(nullptr, 1, &ignoreError, nullptr);
#endif
}

DebugInfoLibrary *DebugInfoLibrary::instance()
{
    // Held while the library is built, so the constructor must not lock libraryMutex() itself.
    std::lock_guard<std::mutex> locker(libraryMutex());
    // Never destroyed: the reader's memory is released with the process.
    static DebugInfoLibrary *library = new DebugInfoLibrary();
    return library;
}

QString DebugInfoLibrary::demangle(const char *name)
{
    if (name == nullptr)
        return QString();
    // Only "_Z" names go to the demangler, which also accepts bare type codes: a C function named
    // "i" would come back as "int". "_Z3foov" becomes "foo()".
    if (std::strncmp(name, "_Z", 2) == 0) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        if (status == 0 && demangled != nullptr) {
            const QString result = QString::fromUtf8(demangled);
            // __cxa_demangle() allocates its result with malloc(), so it has to be released with
            // free() after the copy.
            std::free(demangled);
            return result;
        }
        std::free(demangled);
    }
    return QString::fromUtf8(name);
}

bool DebugInfoLibrary::moduleInfo(quintptr address, QString *module) const
{
    ModuleSearch search;
    search.address = address;
    {
        std::lock_guard<std::mutex> locker(libraryMutex());
        dl_iterate_phdr(&findModule, &search);
    }
    if (!search.found)
        return false;
    *module = search.isExecutable ? m_executablePath : QString::fromUtf8(search.name);
    // An empty path counts as not found, for example when the link to the executable could not be
    // read.
    return !module->isEmpty();
}

bool DebugInfoLibrary::symbolFromAddress(quintptr address, QString *function) const
{
#if defined(SORBEL_HAVE_LIBBACKTRACE)
    if (m_state != nullptr) {
        // The symbol table has the fully qualified name with the parameter types; the debugging
        // information also knows local and inlined functions that the symbol table lacks.
        SymbolLookup symbol;
        {
            std::lock_guard<std::mutex> locker(libraryMutex());
            backtrace_syminfo(m_state, address, &takeSymbol, &ignoreError, &symbol);
        }
        if (!symbol.name.isEmpty()) {
            *function = symbol.name;
            return true;
        }
        LineLookup lookup;
        {
            std::lock_guard<std::mutex> locker(libraryMutex());
            backtrace_pcinfo(m_state, address, &takeInnermostLine, &ignoreError, &lookup);
        }
        if (!lookup.function.isEmpty()) {
            *function = lookup.function;
            return true;
        }
    }
#endif
    Dl_info info {};
    {
        std::lock_guard<std::mutex> locker(libraryMutex());
        if (dladdr(reinterpret_cast<void *>(address), &info) == 0)
            return false;
    }
    // dladdr() also succeeds when it knows the module but no symbol near the address; the name is
    // null then.
    if (info.dli_sname == nullptr)
        return false;
    *function = demangle(info.dli_sname);
    return true;
}

bool DebugInfoLibrary::lineFromAddress(quintptr address, QString *file, int *line) const
{
#if defined(SORBEL_HAVE_LIBBACKTRACE)
    if (m_state == nullptr)
        return false;
    LineLookup lookup;
    {
        std::lock_guard<std::mutex> locker(libraryMutex());
        backtrace_pcinfo(m_state, address, &takeInnermostLine, &ignoreError, &lookup);
    }
    // On failure the caller's file and line are left untouched.
    if (lookup.file.isEmpty())
        return false;
    *file = lookup.file;
    *line = lookup.line;
    return true;
#else
    Q_UNUSED(address);
    Q_UNUSED(file);
    Q_UNUSED(line);
    return false;
#endif
}

} // namespace execution_monitor_impl
