/*
 * Lets the end signals close the program through the event loop: the handler writes a byte to a
 * socket pair, and a notifier on the other end calls the frame's ending in the windows' thread.
 */
#include "app/EndSignals.h"

#include "app/Main.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace app {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
int g_signalled[2] = {-1, -1}; // written by the handler, read by the windows' thread

// Only write() is called, since a signal handler may use just async-signal-safe functions; Qt
// calls and memory allocation are not among them.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalled[0], &byte, 1);
}

void handleSignals(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

void endAtOnceOnSignals(Main &frame) {
    // The pair is made once and reused by a later call. If it cannot be made, the signals keep the
    // handling they had.
    if (g_signalled[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalled))
        return;
    auto *notifier = new QSocketNotifier(g_signalled[1], QSocketNotifier::Read, &frame);
    QObject::connect(notifier, &QSocketNotifier::activated, &frame, [&frame, notifier] {
        // Switched off first, so a further signal cannot start the ending a second time.
        notifier->setEnabled(false);
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(g_signalled[1], &byte, 1);
        frame.endAtOnce();
    });
    // Installed last, when the byte already has a reader.
    handleSignals(onSignal);
    // Without the frame, a signal ends the program as it always does.
    QObject::connect(notifier, &QObject::destroyed, [] { handleSignals(SIG_DFL); });
}

void endWhereItStandsOnSignals() {
    handleSignals(SIG_DFL);
}

} // namespace app
