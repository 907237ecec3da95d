/*
 * Turns the words of publish into a request, joins it with the saved settings into a
 * PublishTarget, and hands that to PublishEvents with the path of the event file. Parsing and
 * target building also have a sync form, chosen by a flag and a command name, so a change here can
 * reach both commands. A step that fails tells the reason on standard error and gives back an exit
 * status; no status from ServerTargetOf means that path and target are ready.
 */
#include "CliPublish.h"

#include "AppSettings.h"
#include "CliShared.h"
#include "Clock.h"
#include "HiddenTexts.h"
#include "PrivateFile.h"
#include "Publish.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "TerminalText.h"
#include "UserFolders.h"

namespace {

// The secret service gets this long before the run goes on without it.
constexpr int SecretTimeoutMs = 10000;

Parsed<PublishRequest> Usage(const CliWords& words, const QString& text) {
    return UsageError(words.command, text);
}

} // namespace

Parsed<PublishRequest> ParsePublish(const CliWords& words) {
    return ParseServerRequest(words, false);
}

// Words that no option branch takes go to TakeFileWord at the end. A second --url fails its own
// test, ends there too and is refused as a word beginning with a dash.
Parsed<PublishRequest> ParseServerRequest(const CliWords& words, bool sync) {
    const std::vector<QByteArray>& args = words.bytes;
    PublishRequest request;
    // An option's value: the next word, or the text after "=".
    auto value = [&](std::size_t& i, const char* name) -> std::optional<QString> {
        const QByteArray option = QByteArray(name) + '=';
        // Moves i on to the word it takes, so the loop does not read that word again as the file.
        // An option that is the last word has no value, matches neither form and goes on to the
        // later branches.
        if (args[i] == name && i + 1 < args.size())
            return QString::fromLocal8Bit(args[++i]);
        // "--timeout=20" gives "20". "--user=" gives an empty text, which still counts as given
        // and so replaces the user of the settings.
        if (args[i].startsWith(option))
            return QString::fromLocal8Bit(args[i].mid(option.size()));
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::optional<QString> text;
        // The test for an earlier value has to come first, since calling value() can already move
        // i on.
        if (!request.url && (text = value(i, "--url"))) {
            request.url = text->trimmed();
        } else if (!request.user && (text = value(i, "--user"))) {
            request.user = *text;
        } else if (!request.passwordFile && (text = value(i, "--password-file"))) {
            request.passwordFile = *text;
        } else if (text = value(i, "--timeout"); text) {
            bool ok = false;
            // toInt clears ok for text such as "30s" and for a number too large for an int; 0 and
            // 601 get past it and are caught by the range.
            request.timeoutSeconds = text->toInt(&ok);
            if (!ok || request.timeoutSeconds < 1 || request.timeoutSeconds > 600)
                return Usage(words,
                             QStringLiteral("--timeout: \"") + *text +
                                 QStringLiteral("\" is not a number of seconds from 1 to 600."));
        } else if (args[i] == "--remember" && !request.remember) {
            request.remember = true;
        } else if (args[i] == "--replace" && !sync && !request.replace) {
            request.replace = true;
        } else if (args[i] == "--force" && sync && !request.force) {
            request.force = true;
        } else if (args[i] == "--password") {
            // A password on the command line is seen by every user of the machine.
            return Usage(words,
                         QString::fromLatin1(sync ? "sync" : "publish") +
                             QStringLiteral(" takes the password from the secret service or "
                                            "from --password-file, never from the command line."));
        } else if (const auto status = TakeFileWord(args[i], request.file, words.command)) {
            return *status;
        }
    }
    // Without the file the password would come from the secret service itself, or none would be
    // used, so there would be nothing new to store.
    if (request.remember && !request.passwordFile)
        return Usage(words,
                     QStringLiteral("--remember stores the password of --password-file; name "
                                    "the file."));
    return request;
}

std::optional<ExitStatus> ServerTargetOf(const PublishRequest& request, CliContext& context,
                                         const char* command, QString& path,
                                         PublishTarget& target) {
    const AppSettingsValues settings = ReadSettings();
    IniSettingsStore store(SettingsFilePath(AppTitle()));
    const PublishSettings saved = ReadPublishSettings(store);
    // The server of the settings when none is named; its user only with it.
    const QString url = request.url.value_or(saved.Url);
    if (url.isEmpty()) {
        return UsageError(context.command,
                          QString::fromLatin1(command) +
                              QStringLiteral(" needs the calendar collection's address: --url URL "
                                             "(or Options > Publish to Calendar Server... in the "
                                             "window)."));
    }
    // With --url and no --user the user is empty: the settings' user does not go with another
    // address, and without a password file no password is looked up below.
    const QString user = request.user.value_or(request.url ? QString() : saved.User);
    // The settings' server takes the one file chosen for it, never the AutoLoad file in its
    // place: publishing another file would make the collection mirror that file.
    std::optional<QString> named = request.file;
    if (!named && !request.url) {
        if (saved.File.isEmpty()) {
            return UsageError(context.command,
                              QStringLiteral("no event file named and none chosen to ") +
                                  QString::fromLatin1(command) +
                                  QStringLiteral(" (Options > Publish to Calendar Server... in "
                                                 "the window)."));
        }
        named = PublishedFile(saved);
    }
    // With --url given and no FILE, named is still empty here, and FileToRead falls back on the
    // AutoLoad file.
    const auto file = FileToRead(named, settings, context);
    if (const ExitStatus* status = std::get_if<ExitStatus>(&file))
        return *status;
    path = std::get<QString>(file);

    // Has to be set before the secret is looked up: the key is made from this QUrl and the user,
    // and RunPublish makes it from the same two when it stores the password.
    target.collection = QUrl(url, QUrl::StrictMode);
    target.user = user;
    // The default of 30 seconds gives 30000, and the parser's limit of 600 gives 600000, well
    // within an int.
    target.timeoutMs = request.timeoutSeconds * 1000;
    target.replace = request.replace;
    target.stateFolder = StateHome() + QStringLiteral("/tamsel/publish");
    QString error;
    // No password is needed for a server without a login.
    if (request.passwordFile) {
        // A password file wins over the secret service, and it is read even when the user is
        // empty.
        const auto password = ReadPrivateFile(*request.passwordFile, &error);
        if (!password) {
            PrintToolError(error);
            return ExitStatus::NotDone;
        }
        target.password = QString::fromUtf8(*password);
    } else if (!user.isEmpty()) {
        const auto password =
            ReadSecret(PublishSecretKey(target.collection, user), SecretTimeoutMs, &error);
        if (!password) {
            PrintToolError(QStringLiteral("No password for ") + user +
                           QStringLiteral(" from the secret service: ") + error +
                           QStringLiteral(" Give it once with --password-file PATH --remember."));
            return ExitStatus::NotDone;
        }
        target.password = *password;
    }

    return std::nullopt;
}

ExitStatus RunPublish(const PublishRequest& request, CliContext& context) {
    QString path;
    PublishTarget target;
    if (const auto status = ServerTargetOf(request, context, "publish", path, target))
        return *status;
    const QString& user = target.user;
    QString error;
    const PublishOutcome outcome = PublishEvents(path, context.clock.Now(), target);
    if (!outcome.stateNotice.isEmpty())
        PrintToolError(outcome.stateNotice);
    for (const QString& kept : outcome.kept)
        PrintToolError(QStringLiteral("Kept ") + kept);
    const QString summary = PublishSummary(outcome, target.collection);
    // Standard output gets the summary when something was published or kept; otherwise the summary
    // or the error goes to standard error alone.
    if (outcome.published || !outcome.kept.isEmpty())
        std::printf("%s\n", summary.toLocal8Bit().constData());
    if (!outcome.published)
        PrintToolError(outcome.error.isEmpty() ? summary
                                               : QStringLiteral("Not published: ") + outcome.error);
    if (!outcome.otherFile.isEmpty())
        PrintToolError(QStringLiteral("Publish ") + outcome.otherFile +
                       QStringLiteral(" there, or give --replace to make the collection mirror ") +
                       path + QStringLiteral(" instead (the events of ") + outcome.otherFile +
                       QStringLiteral(" then leave it)."));
    // The server has what it was sent; only the next run's knowledge of it is lost.
    if (!outcome.stateError.isEmpty())
        PrintToolError(QStringLiteral("What was published could not be noted for the next run: ") +
                       outcome.stateError);
    // Stored after the run, once the outcome says loggedIn, so a password that did not get that
    // far is not kept. A failure to store it is told but does not change the exit status.
    if (request.remember && outcome.loggedIn && !user.isEmpty()) {
        if (!StoreSecret(PublishSecretKey(target.collection, user), target.password,
                         SecretTimeoutMs, &error))
            PrintToolError(QStringLiteral("The password could not be kept in the secret "
                                          "service: ") +
                           error);
    }
    // Events that were published but could not be noted for the next run give NotDone as well.
    return outcome.published && outcome.stateError.isEmpty() ? ExitStatus::Done
                                                             : ExitStatus::NotDone;
}
