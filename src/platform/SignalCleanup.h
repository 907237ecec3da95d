#pragma once

#include <QString>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QSocketNotifier;

// Files that must not outlive the run: scratch files and a replacement's new file. A program
// that is ended by SIGTERM, SIGINT, SIGHUP or SIGQUIT removes them on its way out.
void RemoveOnTermination(const QString& path);
void KeepOnTermination(const QString& path);

// For a program without a window: on one of those signals it removes the files above and
// exits with 128 + the signal's number. SIGPIPE is ignored, so a closed pipe is a write error.
void InstallTerminationCleanup();

// Holds every signal off the calling thread while it lives: for a change the handler must not
// see half done, and around starting a thread, which then takes no signal at all (it inherits
// the mask), so the handlers run on the program's own threads.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t old_;
};

// Starts count threads under HeldSignals, thread i running work(i), into threads; how many could
// be started (the first ones), when the system had no more to give.
std::size_t StartThreads(std::vector<std::jthread>& threads, std::size_t count,
                         const std::function<void(std::size_t)>& work);

// For test doubles and the window: removes the files above now (what the handler does).
void RemoveTerminationFiles();

// For a program with a window: each of those signals becomes a call of onSignal on the thread
// of the event loop, where the program can close as on any close request (a handler itself may
// do next to nothing). SIGPIPE is ignored. One at a time.
class TerminationRequests {
public:
    explicit TerminationRequests(std::function<void(int signal)> onSignal);
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> onSignal_;
};
