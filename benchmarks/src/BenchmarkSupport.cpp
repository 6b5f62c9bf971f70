#include "BenchmarkSupport.h"

#include <QCoreApplication>

#include <malloc.h>
#include <unistd.h>

#include <fstream>

namespace benchmark_support {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "sorbel_benchmarks";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv); // lives until the process ends
}

double residentMiB()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long long totalPages = 0;
    long long residentPages = 0;
    statm >> totalPages >> residentPages;
    return double(residentPages) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace benchmark_support
