#pragma once

// Run defaults of the protocol fuzzers, added to the command line unless it gives them:
// inputs up to the 8 MiB frame limit (a frame payload is at most that long, and the decoding
// cost of the largest frames is what a peer can abuse), and a few seconds per input, so that
// an input that makes decoding slow is reported as a finding instead of passing unnoticed.

#include <cstring>
#include <vector>

namespace protocol_fuzz {

inline void addDefaultFlags(int *argc, char ***argv)
{
    static const char *const defaults[] = {"-max_len=8388608", "-timeout=5"};
    static std::vector<char *> arguments;
    arguments.assign(*argv, *argv + *argc);
    for (const char *flag : defaults) {
        const char *nameEnd = std::strchr(flag, '=');
        bool given = false;
        for (int i = 1; i < *argc; ++i) {
            if (std::strncmp((*argv)[i], flag, std::size_t(nameEnd - flag + 1)) == 0)
                given = true;
        }
        if (!given)
            arguments.push_back(const_cast<char *>(flag));
    }
    arguments.push_back(nullptr);
    *argc = int(arguments.size() - 1);
    *argv = arguments.data();
}

} // namespace protocol_fuzz
