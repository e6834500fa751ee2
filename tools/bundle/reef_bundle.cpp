// reef-bundle build PLAN OUT_DIR: the bundles a description names, and their
// manifest bundle. Exit 0 built, 1 refused (the reason on stderr), 2 usage.
#include "engine/assets/bundle_builder.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc != 4 || std::string_view(argv[1]) != "build") {
        std::fprintf(stderr, "usage: reef-bundle build PLAN OUT_DIR\n");
        return 2;
    }
    // The entries' time stamps are converted in the local zone; one zone for
    // every run keeps the bytes the same wherever the build runs.
    setenv("TZ", "UTC", 1);
    tzset();
    reef::BuildReport report;
    std::string error;
    if (!reef::build_bundles(argv[2], argv[3], report, error)) {
        std::fprintf(stderr, "reef-bundle: %s\n", error.c_str());
        return 1;
    }
    for (auto const& f : report.written)
        std::printf("%s\n", f.string().c_str());
    return 0;
}
