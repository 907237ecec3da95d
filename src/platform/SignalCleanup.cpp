#include "SignalCleanup.h"

#include <QFile>
#include <QSocketNotifier>

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace {

// The handler may only read plain memory, so the names live in fixed slots. A slot's name is
// complete before it is marked used and marked unused before it is changed.
constexpr int Slots = 8;
struct Slot {
    volatile sig_atomic_t used = 0;
    char name[PATH_MAX] = {};
};
Slot slots_[Slots];
// Runs on several threads (a replacement on a worker beside one on the event loop's) must not
// take one slot twice; the handler takes no lock, it only reads.
std::mutex slotsChange_;

constexpr int TerminationSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

int requestPipe_[2] = {-1, -1};

void OnRequest(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(requestPipe_[1], &number, 1);
}

void OnTermination(int signal) {
    RemoveTerminationFiles();
    _exit(128 + signal);
}

} // namespace

HeldSignals::HeldSignals() {
    sigset_t all;
    sigfillset(&all);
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
    HeldSignals held; // so the handler never sees half a name
    const std::lock_guard<std::mutex> changing(slotsChange_);
    for (Slot& slot : slots_) {
        if (!slot.used) {
            std::memcpy(slot.name, name.constData(), static_cast<size_t>(name.size()) + 1);
            slot.used = 1;
            return;
        }
    }
}

void KeepOnTermination(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    HeldSignals held;
    const std::lock_guard<std::mutex> changing(slotsChange_);
    for (Slot& slot : slots_)
        if (slot.used && name == slot.name)
            slot.used = 0;
}

void RemoveTerminationFiles() {
    for (Slot& slot : slots_)
        if (slot.used)
            ::unlink(slot.name); // async-signal-safe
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
    if (::pipe2(requestPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(requestPipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        unsigned char number = 0;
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
    for (int signal : TerminationSignals)
        std::signal(signal, SIG_DFL);
    notifier_.reset();
    for (int& fd : requestPipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
