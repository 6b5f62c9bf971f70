#pragma once

namespace benchmark_support {

// Creates the process's QCoreApplication on first use; it lives until the process ends.
void ensureApplication();

// The resident memory of the process in MiB, after returning freed heap pages to the system.
double residentMiB();

} // namespace benchmark_support
