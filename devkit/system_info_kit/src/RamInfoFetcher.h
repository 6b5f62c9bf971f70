#pragma once

#include "RamInfo.h"

// Memory samples, taken synchronously in the caller's thread.
class RamInfoFetcher
{
public:
    RamInfoFetcher() = delete;

    // A fresh sample; the null sample (with one Critical log line) when the system cannot be read.
    static RamInfo fetch();
};
