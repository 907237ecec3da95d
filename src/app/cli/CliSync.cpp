/*
 * Runs the sync command: ServerTargetOf finds the event file and the server, SyncEvents does the
 * work, and the rest reports the outcome. Decisions about deletions come back here through a
 * callback that SyncEvents gets with the target. The summary of a run without an error is printed
 * on standard output, while notices, conflicts, kept events and failures go through
 * PrintToolError. The password is kept last, after the outcome is known.
 */
#include "CliSync.h"

#include "AppSettings.h"
#include "CliShared.h"
#include "Clock.h"
#include "SecretStore.h"
#include "Sync.h"
#include "TerminalDialogs.h"
#include "TerminalText.h"
#include "UserFolders.h"

#include <unistd.h>

namespace {

constexpr int SecretTimeoutMs = 10000;

} // namespace

Parsed<PublishRequest> ParseSync(const CliWords& words) {
    return ParseServerRequest(words, true);
}

ExitStatus RunSync(const PublishRequest& request, CliContext& context) {
    QString path;
    SyncTarget target;
    // A status here ends the command before anything is synced; otherwise path and target.server
    // have been filled for the steps below.
    if (const auto status = ServerTargetOf(request, context, "sync", path, target.server))
        return *status;
    target.defaults = DefaultsRecord(ReadSettings().RecordDefaults);
    target.force = request.force;
    // Only someone at a terminal can say yes; a script is refused.
    target.allowDeletions = [&](qsizetype deletions, qsizetype events) {
        if (!isatty(STDIN_FILENO))
            return false;
        PrintToolError(QStringLiteral("The sync would delete %1 of the %2 in %3, deleted on the "
                                      "server. Delete them here too? [y/n]")
                           .arg(deletions)
                           .arg(events)
                           .arg(path));
        TerminalAnswers::Answer answer;
        // The loop cannot run for ever on closed input: once that has ended, NextAnswer gives No,
        // which refuses the deletions.
        while ((answer = context.answers.NextAnswer()) == TerminalAnswers::Answer::Other)
            PrintToolError(QStringLiteral("Please answer y or n. [y/n]"));
        return answer == TerminalAnswers::Answer::Yes;
    };
    const SyncOutcome outcome = SyncEvents(path, context.clock.Now(), target);
    if (!outcome.stateNotice.isEmpty())
        PrintToolError(outcome.stateNotice);
    for (const QString& conflict : outcome.conflicts)
        PrintToolError(conflict);
    for (const QString& kept : outcome.kept)
        PrintToolError(QStringLiteral("Kept ") + kept);
    const QString summary = SyncSummary(outcome, target.server.collection);
    if (outcome.error.isEmpty())
        std::printf("%s\n", summary.toLocal8Bit().constData());
    else
        PrintToolError(QStringLiteral("Not synced: ") + outcome.error);
    if (!outcome.stateError.isEmpty())
        PrintToolError(QStringLiteral("What was synced could not be noted for the next run: ") +
                       outcome.stateError);
    const QString& user = target.server.user;
    QString error;
    // Only a password that has just logged in is stored, so a mistyped one is not kept. A failure
    // to store it is told but leaves the exit status alone.
    if (request.remember && outcome.loggedIn && !user.isEmpty() &&
        !StoreSecret(PublishSecretKey(target.server.collection, user), target.server.password,
                     SecretTimeoutMs, &error))
        PrintToolError(QStringLiteral("The password could not be kept in the secret service: ") +
                       error);
    // Events that were synced still give NotDone when the state for the next run could not be
    // noted, so a calling script notices.
    return outcome.synced && outcome.stateError.isEmpty() ? ExitStatus::Done : ExitStatus::NotDone;
}
