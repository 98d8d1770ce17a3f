#include "app/Snapshot.h"

#include <cstdio>
#include <cstring>

// Placeholder until the snapshot lands.
bool Snapshot::isRequested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--snapshot") == 0)
            return true;
    return false;
}

int Snapshot::run(int, char**)
{
    std::fputs("nerid: --snapshot is not available in this build\n", stderr);
    return 2;
}
