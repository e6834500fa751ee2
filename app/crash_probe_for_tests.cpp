// Loads a client core and makes it crash: nucore_main is handed an argument
// list whose second entry is missing, as a broken caller would (the core
// ends in an uncaught exception, so abort()). The handler of SIGSEGV and
// SIGABRT writes each frame of the crashed stack as "<file offset> <object>",
// one a line, on stderr, the raw material a crash report carries; the test
// turns the offsets into names with the core's separate debug file.
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void on_crash(int)
{
    void* frames[64];
    int const n = ::backtrace(frames, 64);
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (::dladdr(frames[i], &info) == 0 || !info.dli_fname)
            continue;
        // A return address points past its call; one byte back is inside it.
        auto const offset =
            reinterpret_cast<std::uintptr_t>(frames[i]) - 1 - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        std::fprintf(stderr, "%#zx %s\n", static_cast<std::size_t>(offset), info.dli_fname);
    }
    std::fflush(stderr);
    ::_exit(70);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: crash_probe CORE\n");
        return 2;
    }
    void* core = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!core) {
        std::fprintf(stderr, "crash_probe: %s\n", ::dlerror());
        return 2;
    }
    using Main = int (*)(int, char**);
    auto entry = reinterpret_cast<Main>(::dlsym(core, "nucore_main"));
    if (!entry) {
        std::fprintf(stderr, "crash_probe: no nucore_main\n");
        return 2;
    }
    void* warm[1];
    ::backtrace(warm, 1); // loads the unwinder now, not inside the handler
    struct sigaction sa {};
    sa.sa_handler = on_crash;
    ::sigaction(SIGSEGV, &sa, nullptr);
    ::sigaction(SIGABRT, &sa, nullptr);
    char name[] = "reef";
    char* args[] = {name, nullptr, nullptr};
    entry(2, args);
    std::fprintf(stderr, "crash_probe: the core did not crash\n");
    return 1;
}
