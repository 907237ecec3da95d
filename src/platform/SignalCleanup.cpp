#include "SignalCleanup.h"

#include <QFile>
#include <QSocketNotifier>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// The names live in fixed slots, each claimed through its state alone: the handler may read
// nothing but lock-free atomics and memory they guard. Only the claimant of a Free slot writes
// its name (Writing); a Used name stays as it is while one thread at a time compares it
// (Checking) or removes its file (Removing). Every step runs with the thread's signals blocked,
// so a handler waiting for the step to end never waits for its own thread.
enum SlotState : int { Free, Writing, Used, Checking, Removing };
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int Slots = 8;
struct Slot {
    std::atomic<int> state{Free};
    char name[PATH_MAX] = {};
};
Slot slots_[Slots];

// Takes the Used slot for the step named by to; false when it is not (or no longer) in use. A
// step of another thread is waited for (a name being written too: its file exists by then): it
// lasts a copy, a compare or an unlink. A removal already under way is left to its thread.
bool Take(Slot& slot, int to) {
    for (;;) {
        int state = slot.state.load(std::memory_order_acquire);
        if (state == Used) {
            if (slot.state.compare_exchange_weak(state, to, std::memory_order_acquire))
                return true;
        } else if (state == Free || (state == Removing && to == Removing)) {
            return false;
        }
    }
}

constexpr int TerminationSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

int requestPipe_[2] = {-1, -1};

void OnRequest(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(requestPipe_[1], &number, 1);
}

void OnTermination(int signal) {
    RemoveTerminationFiles();
    // _exit skips static destructors and atexit functions, which must not run inside a signal
    // handler. SIGTERM, number 15, gives exit status 143.
    _exit(128 + signal);
}

} // namespace

HeldSignals::HeldSignals() {
    sigset_t all;
    sigfillset(&all);
    // The former mask is kept so that holds can nest: an inner one restores the still blocked mask
    // of the outer one.
    pthread_sigmask(SIG_BLOCK, &all, &old_);
}

HeldSignals::~HeldSignals() {
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

std::size_t StartThreads(std::vector<std::jthread>& threads, std::size_t count,
                         const std::function<void(std::size_t)>& work) {
    // The threads take no signal: the program's handlers run on its own threads, as ever.
    const HeldSignals held;
    std::size_t started = 0;
    try {
        // A thread that cannot be started throws before the count goes up: if the fourth of eight
        // is refused, the result is 3 and threads has gained three.
        for (; started < count; ++started)
            threads.emplace_back(work, started);
    } catch (const std::system_error&) {
    }
    return started;
}

void RemoveOnTermination(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.size() >= PATH_MAX)
        return;
    const HeldSignals held; // so no handler of this thread waits for the name
    for (Slot& slot : slots_) {
        int state = Free;
        if (slot.state.compare_exchange_strong(state, Writing, std::memory_order_acquire)) {
            std::memcpy(slot.name, name.constData(), static_cast<size_t>(name.size()) + 1);
            slot.state.store(Used, std::memory_order_release);
            return;
        }
    }
}

void KeepOnTermination(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const HeldSignals held;
    for (Slot& slot : slots_)
        if (Take(slot, Checking))
            slot.state.store(name == slot.name ? Free : Used, std::memory_order_release);
}

void RemoveTerminationFiles() {
    const HeldSignals held; // so a handler of this thread finds no slot half removed
    for (Slot& slot : slots_) {
        if (Take(slot, Removing)) {
            ::unlink(slot.name); // async-signal-safe
            slot.state.store(Used, std::memory_order_release);
        }
    }
}

void InstallTerminationCleanup() {
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigfillset(&action.sa_mask);
    for (int signal : TerminationSignals)
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

TerminationRequests::TerminationRequests(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    // Without a pipe no handler is installed, so the signals keep the action they had.
    if (::pipe2(requestPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(requestPipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        unsigned char number = 0;
        // Several signals may have come in before the loop got here. The pipe does not block, so
        // read fails once it is empty and ends the loop.
        while (::read(requestPipe_[0], &number, 1) == 1)
            onSignal_(number);
    });
    struct sigaction action {};
    action.sa_handler = OnRequest;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (int signal : TerminationSignals)
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

TerminationRequests::~TerminationRequests() {
    // The handlers go first: OnRequest must not write to a descriptor closed below, whose number
    // could by then belong to another file. The notifier likewise goes before the descriptor it
    // watches.
    for (int signal : TerminationSignals)
        std::signal(signal, SIG_DFL);
    notifier_.reset();
    for (int& fd : requestPipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
