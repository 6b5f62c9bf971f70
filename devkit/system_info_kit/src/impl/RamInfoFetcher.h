#pragma once

#include "RamInfo.h"

namespace system_info_kit_impl {

class RamInfoFetcher
{
public:
    RamInfoFetcher() = delete;

    // Physical memory total and available, and this process's resident memory; the null sample
    // with one Critical line when a counter cannot be read.
    static RamInfo fetch();
};

} // namespace system_info_kit_impl
