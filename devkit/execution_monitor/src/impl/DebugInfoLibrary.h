#pragma once

#include <QString>
#include <QtGlobal>

struct backtrace_state;

namespace execution_monitor_impl {

// Symbols, source files and lines of code addresses in this process: the DWARF debugging
// information and the symbol tables of the executable and its libraries, with the dynamic
// linker's symbols as the fallback. One process-wide instance, loaded lazily on first use
// (only a crash report needs it); every look-up runs under one process-wide lock.
class DebugInfoLibrary
{
public:
    // The library, loading it on the first call.
    static DebugInfoLibrary *instance();

    // Whether the debugging-information reader could be set up; without it only the dynamic
    // symbols are found.
    bool isLoaded() const { return m_state != nullptr; }

    // Path of the executable or shared library whose image holds the address.
    bool moduleInfo(quintptr address, QString *module) const;
    // Demangled name of the function that holds the address.
    bool symbolFromAddress(quintptr address, QString *function) const;
    // Source file and line of the address.
    bool lineFromAddress(quintptr address, QString *file, int *line) const;

    // The demangled form of a symbol name; names that are not mangled come back unchanged.
    static QString demangle(const char *name);

private:
    DebugInfoLibrary();

    backtrace_state *m_state = nullptr;
    QString m_executablePath;
};

} // namespace execution_monitor_impl
