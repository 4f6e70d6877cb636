// Loaded with LD_PRELOAD into a program under test: the Nth file rename of the process
// (KORVALEN_KILL_AT_RENAME=N) ends it with SIGKILL instead of taking place, as a kill -9 or a
// power cut at that very moment would. Renames through rename, renameat, renameat2 and link (a
// rename that must not replace is a link and an unlink) are counted.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>

namespace {

std::atomic<int> renames{0};

void renaming()
{
    const char *at = getenv("KORVALEN_KILL_AT_RENAME");
    if (at && ++renames == atoi(at))
        raise(SIGKILL);
}

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char *from, const char *to)
{
    renaming();
    static const auto next = real<int (*)(const char *, const char *)>("rename");
    return next(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    renaming();
    static const auto next = real<int (*)(int, const char *, int, const char *)>("renameat");
    return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    renaming();
    static const auto next = real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return next(fromDir, from, toDir, to, flags);
}

int link(const char *from, const char *to)
{
    renaming();
    static const auto next = real<int (*)(const char *, const char *)>("link");
    return next(from, to);
}

}  // extern "C"
