#include "app/Export.h"

#include <cstdio>
#include <cstring>

// Placeholder until the export lands.
bool Export::isRequested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--export") == 0)
            return true;
    return false;
}

int Export::run(int, char**)
{
    std::fputs("nerid: --export is not available in this build\n", stderr);
    return 2;
}
