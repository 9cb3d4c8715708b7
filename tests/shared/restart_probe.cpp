// Runs as the program starts: counts its starts in the environment, then prints what the
// last start saw.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "shared/utils/memory_pools.h"

int main(int argc, char **argv)
{
    const char *runs = std::getenv("PROBE_RUNS");
    const std::string count = std::to_string((runs ? std::atoi(runs) : 0) + 1);
    setenv("PROBE_RUNS", count.c_str(), 1);
    restartWithHugePageHeaps(argv);
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    std::printf("%s\n%s\n%s\n", count.c_str(), tunables ? tunables : "", name.c_str());
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", argv[i]);
    return 0;
}
