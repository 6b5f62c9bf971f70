/*
 * Forwards to the class of the same name in system_info_kit_impl.
 */
#include "RamInfoFetcher.h"

#include "impl/RamInfoFetcher.h"

RamInfo RamInfoFetcher::fetch()
{
    return system_info_kit_impl::RamInfoFetcher::fetch();
}
