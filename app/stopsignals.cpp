#include "stopsignals.h"

#include "data/firebird/fbapi.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace stopsignals {

namespace {

volatile std::sig_atomic_t stopReceived = 0;
int fds[2] = {-1, -1};

extern "C" void onStop(int)
{
    const int saved = errno;
    stopReceived = 1;
    if (fds[1] >= 0) {
        const char byte = 1;
        // a full pipe has woken its reader already
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &byte, 1);
    }
    errno = saved;
}

int installOnce()
{
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        fds[0] = fds[1] = -1;
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // no SA_RESTART: a prompt waiting on the terminal returns at once
    action.sa_flags = 0;
    // also over an ignored disposition (a shell's background job): the client library takes
    // these signals whatever the program was started with, so the program answers them itself
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &action.sa_mask, nullptr);
    fb::keepRunningOnSignals();
    return fds[0];
}

}  // namespace

int install()
{
    static const int fd = installOnce();
    return fd;
}

int pipeFd() { return fds[0]; }

bool received() { return stopReceived != 0; }

bool drain()
{
    if (fds[0] < 0)
        return false;
    bool any = false;
    char buf[64];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        any = any || n > 0;
    return any;
}

}  // namespace stopsignals
