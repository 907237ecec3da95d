#include "WindowPublisher.h"

#include "AppSettings.h"
#include "BackgroundPublish.h"
#include "Clock.h"
#include "DavClient.h"
#include "DialogService.h"
#include "ErrorBox.h"
#include "FileIo.h"
#include "FileRequests.h"
#include "FileTexts.h"
#include "HelpTopics.h"
#include "SecretStore.h"
#include "Sync.h"
#include "UserFolders.h"

#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <utility>

namespace {

// A window waits less than the tool: a server that hangs holds up no more than the next
// publish.
constexpr int WindowTimeoutMs = 15000;
constexpr int SecretTimeoutMs = 10000;

QString Name(const QString& file) {
    return QFileInfo(file).fileName();
}

QString Shown(const QString& url) {
    return QUrl(url, QUrl::StrictMode).toDisplayString(QUrl::RemoveUserInfo);
}

} // namespace

WindowPublisher::WindowPublisher(QMainWindow& window, DialogService& dialogs, SettingsStore& store,
                                 const Clock& clock, const bool& closed,
                                 std::function<void()> statusShown, Run run)
    : window_(window), dialogs_(dialogs), store_(store), clock_(clock), closed_(closed),
      statusShown_(std::move(statusShown)), run_(run ? std::move(run) : Run(PublishEvents)) {}

// Defined here, where BackgroundPublish is a complete type, as the unique_ptr member needs to
// delete it.
WindowPublisher::~WindowPublisher() = default;

void WindowPublisher::ForSync(std::function<void(const QString& file)> synced,
                              std::function<EventRecord()> defaults) {
    synced_ = std::move(synced);
    defaults_ = std::move(defaults);
}

QString WindowPublisher::ChosenFor(const QString& file) const {
    const QString chosen = PublishedFile(ReadPublishSettings(store_));
    // The file itself is compared, so a link or a relative path naming it is the same file
    // and a file of the same name elsewhere is not.
    return SameFile(file, chosen) ? chosen : QString();
}

void WindowPublisher::Loaded(const QString& file) {
    const PublishSettings publish = ReadPublishSettings(store_);
    if (publish.Url.isEmpty() || file.isEmpty())
        return;
    if (publish.File.isEmpty()) {
        Status().setText(QStringLiteral("Not publishing: no event file is chosen in Options > "
                                        "Publish to Calendar Server..."));
        return;
    }
    if (const QString chosen = ChosenFor(file); !chosen.isEmpty())
        Start(chosen, false);
    else
        NotPublished(file, PublishedFile(publish));
}

void WindowPublisher::Saved(const QString& file) {
    if (ReadPublishSettings(store_).Url.isEmpty() || file.isEmpty())
        return;
    if (const QString chosen = ChosenFor(file); !chosen.isEmpty())
        Start(chosen, false);
}

QLabel& WindowPublisher::Status() {
    if (!status_) {
        status_ = new QLabel(&window_);
        window_.statusBar()->addWidget(status_, 1);
        // Shown now rather than when the window's layout gets round to it, so that the
        // controls make room for it at once.
        window_.statusBar()->show();
        if (statusShown_)
            statusShown_();
    }
    return *status_;
}

// Another file's load leaves the chosen file's outcome in view, as it still tells what the
// collection holds; only the tip says that this file went nowhere. Before any publish the line
// says it, so that a server set in the settings does not look as if it took this file.
void WindowPublisher::NotPublished(const QString& file, const QString& chosen) {
    const QString note = Name(file) + QStringLiteral(" is not published: only ") + chosen +
                         QStringLiteral(" is (Options > Publish to Calendar Server...).");
    QLabel& status = Status();
    if (!publisher_)
        status.setText(QStringLiteral("Not publishing ") + Name(file) + QStringLiteral(": only ") +
                       Name(chosen) + QStringLiteral(" goes to ") +
                       Shown(ReadPublishSettings(store_).Url) + QStringLiteral("."));
    status.setToolTip(outcomeTip_.isEmpty() ? note : note + '\n' + outcomeTip_);
}

void WindowPublisher::Start(const QString& file, bool asked, bool replace) {
    const PublishSettings publish = ReadPublishSettings(store_);
    if (publish.Url.isEmpty() || file.isEmpty())
        return;
    if (!publisher_)
        publisher_ = std::make_unique<BackgroundPublish>(
            [this](const QString& done, const PublishOutcome& outcome) { Show(done, outcome); },
            nullptr, run_);
    asked_ = asked_ || asked;
    QLabel& status = Status();
    status.setText((publish.Sync ? QStringLiteral("Syncing ") : QStringLiteral("Publishing ")) +
                   Name(file) + (publish.Sync ? QStringLiteral(" with ") : QStringLiteral(" to ")) +
                   Shown(publish.Url) + QStringLiteral("..."));
    status.setToolTip(file);
    PublishTarget target;
    target.collection = QUrl(publish.Url, QUrl::StrictMode);
    target.user = publish.User;
    target.stateFolder = StateHome() + QStringLiteral("/tamsel/publish");
    target.timeoutMs = WindowTimeoutMs;
    target.replace = replace;
    if (!publish.Sync) {
        publisher_->Start(file, clock_.Now(), target);
        return;
    }
    SyncTarget sync;
    sync.server = target;
    if (defaults_)
        sync.defaults = defaults_();
    // No one can be asked from the run's thread: a mass deletion is refused and said, and the
    // tool's --force goes past it.
    sync.allowDeletions = [](qsizetype, qsizetype) { return false; };
    publisher_->StartSync(
        file, clock_.Now(), sync,
        [this](const QString& done, const SyncOutcome& outcome) { ShowSync(done, outcome); });
}

// The server has what it was sent; a state not kept loses only the next run's knowledge of it,
// so it is said once on the line itself, after that in the tip with the rest.
void WindowPublisher::ShowOutcome(const QString& file, QString& text, const QString& stateNotice,
                                  const QString& notKept) {
    if (!stateNotice.isEmpty())
        text += '\n' + stateNotice;
    status_->setText(text.section('\n', 0, 0));
    if (!notKept.isEmpty()) {
        text += '\n' + notKept;
        if (!std::exchange(stateErrorShown_, true))
            status_->setText(text.section('\n', -1));
    }
    outcomeTip_ = file + '\n' + text;
    status_->setToolTip(outcomeTip_);
}

void WindowPublisher::ShowSync(const QString& file, const SyncOutcome& outcome) {
    if (closed_ || !status_)
        return;
    const PublishSettings publish = ReadPublishSettings(store_);
    QString text = Name(file) + QStringLiteral(": ") +
                   SyncSummary(outcome, QUrl(publish.Url, QUrl::StrictMode));
    for (const QString& conflict : outcome.conflicts)
        text += '\n' + conflict;
    for (const QString& kept : outcome.kept)
        text += QStringLiteral("\nKept ") + kept;
    ShowOutcome(file, text, outcome.stateNotice,
                outcome.stateError.isEmpty()
                    ? QString()
                    : QStringLiteral("What was synced could not be noted for the next run: ") +
                          outcome.stateError);
    const bool asked = std::exchange(asked_, false);
    // The file changed under the window by the program's own doing: loaded again, which syncs
    // once more and finds nothing, so it writes nothing and the loop ends there.
    if (outcome.fileWritten && synced_)
        synced_(file);
    if (closed_)
        return;
    // A conflict is news each time it happens; a refusal stays until the user acts, so every
    // load would say it again: once until the dialog's next OK.
    const bool refusal = outcome.refused && !std::exchange(refusalShown_, true);
    const bool ok = outcome.synced && outcome.conflicts.isEmpty() && outcome.stateError.isEmpty();
    if (asked || refusal || !outcome.conflicts.isEmpty())
        dialogs_.Message(ok ? MessageBoxRequest{text, MsgButtons::Ok, MsgIcon::None, {}, 0}
                            : ErrorBox(text.replace('\n', QStringLiteral("\r\n"))));
}

void WindowPublisher::Show(const QString& file, const PublishOutcome& outcome) {
    if (closed_ || !status_)
        return;
    const PublishSettings publish = ReadPublishSettings(store_);
    QString text = Name(file) + QStringLiteral(": ") +
                   PublishSummary(outcome, QUrl(publish.Url, QUrl::StrictMode));
    for (const QString& kept : outcome.kept)
        text += QStringLiteral("\nKept ") + kept;
    ShowOutcome(file, text, outcome.stateNotice,
                outcome.stateError.isEmpty()
                    ? QString()
                    : QStringLiteral("What was published could not be noted for the next run: ") +
                          outcome.stateError);
    const bool asked = std::exchange(asked_, false);
    // A refusal asks the user to choose, so it is asked even unasked, but once: every load
    // would ask again.
    if (!outcome.otherFile.isEmpty() && (asked || !std::exchange(refusalShown_, true))) {
        refusalShown_ = true;
        const MessageBoxRequest question{text.replace('\n', QStringLiteral("\r\n")) +
                                             QStringLiteral("\r\n\r\nMake the collection mirror ") +
                                             file + QStringLiteral(" instead? The events of ") +
                                             outcome.otherFile + QStringLiteral(" then leave it."),
                                         MsgButtons::YesNo,
                                         MsgIcon::Question,
                                         {},
                                         HelpTopics::OptionsMenu,
                                         &window_,
                                         2};
        if (dialogs_.Message(question) == MsgAnswer::Yes)
            Start(file, true, true);
        return;
    }
    if (asked)
        dialogs_.Message(outcome.published
                             ? MessageBoxRequest{text, MsgButtons::Ok, MsgIcon::None, {}, 0}
                             : ErrorBox(text.replace('\n', QStringLiteral("\r\n"))));
}

void WindowPublisher::ServerCommand(const QString& loadedFile, const QString& autoLoadFile,
                                    const QString& filter) {
    const PublishSettings saved = ReadPublishSettings(store_);
    ServerDialogRequest request;
    request.url = saved.Url;
    request.user = saved.User;
    request.helpTopic = HelpTopics::OptionsMenu;
    request.over = &window_;
    request.sync = saved.Sync;
    request.file = !saved.File.isEmpty()     ? saved.File
                   : !autoLoadFile.isEmpty() ? autoLoadFile
                                             : loadedFile;
    request.browse = EventFileDialog(QStringLiteral("Event File to Publish"), request.file, filter);
    const ServerDialogResult chosen = dialogs_.ServerDialog(request);
    if (chosen.outcome != DialogOutcome::Chosen)
        return;
    // Kept as a full path, so that it names one file wherever a run starts.
    const QString file = chosen.file.isEmpty()
                             ? QString()
                             : QFileInfo(PublishedFile({{}, {}, chosen.file})).absoluteFilePath();
    if (!chosen.url.isEmpty()) {
        if (const auto refused = RefusedCollectionUrl(QUrl(chosen.url, QUrl::StrictMode))) {
            dialogs_.Message(ErrorBox(*refused));
            return;
        }
        if (file.isEmpty()) {
            dialogs_.Message(ErrorBox(QStringLiteral("Choose the event file to publish.")));
            return;
        }
        if (!FileExists(file)) {
            dialogs_.Message(ErrorBox(file + QStringLiteral(": ") + FileNotFoundText()));
            return;
        }
    }
    if (!SavePublishSettings(store_, {chosen.url, chosen.user, file, chosen.sync})) {
        dialogs_.Message(ErrorBox(QStringLiteral("The calendar server could not be kept in the "
                                                 "settings.")));
        return;
    }
    refusalShown_ = false;
    if (chosen.url.isEmpty()) {
        if (status_)
            status_->setText(QStringLiteral("Not publishing."));
        return;
    }
    if (chosen.password.isEmpty() || chosen.user.isEmpty()) {
        Start(file, true);
        return;
    }
    // The password goes to the secret service only; the publish reads it back from there.
    const QUrl url(chosen.url, QUrl::StrictMode);
    StoreSecretLater(PublishSecretKey(url, chosen.user), chosen.password, SecretTimeoutMs, &window_,
                     [this, file](bool stored, const QString& error) {
                         if (!stored) {
                             dialogs_.Message(
                                 ErrorBox(QStringLiteral("The password could not be kept in the "
                                                         "secret service: ") +
                                          error));
                             return;
                         }
                         Start(file, true);
                     });
}
