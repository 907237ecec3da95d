/*
 * Publishes the window's event file to the calendar server of the settings and reports the outcome
 * in a status bar label. Publish reads the settings afresh, creates the worker and the label on
 * first use and starts the run; Show receives the outcome through the callback given to the
 * worker. ServerCommand saves the dialog's answers first and publishes once a typed password has
 * been stored.
 */
#include "WindowPublisher.h"

#include "AppSettings.h"
#include "BackgroundPublish.h"
#include "Clock.h"
#include "DavClient.h"
#include "DialogService.h"
#include "ErrorBox.h"
#include "HelpTopics.h"
#include "SecretStore.h"
#include "UserFolders.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <utility>

namespace {

// A window waits less than the tool: a server that hangs holds up no more than the next
// publish.
constexpr int WindowTimeoutMs = 15000;
constexpr int SecretTimeoutMs = 10000;

} // namespace

WindowPublisher::WindowPublisher(QMainWindow& window, DialogService& dialogs, SettingsStore& store,
                                 const Clock& clock, const bool& closed,
                                 std::function<void()> statusShown)
    : window_(window), dialogs_(dialogs), store_(store), clock_(clock), closed_(closed),
      statusShown_(std::move(statusShown)) {}

// Defined here, where BackgroundPublish is a complete type, as the unique_ptr member needs to
// delete it.
WindowPublisher::~WindowPublisher() = default;

void WindowPublisher::Publish(const QString& file, bool asked) {
    const PublishSettings publish = ReadPublishSettings(store_);
    if (publish.Url.isEmpty() || file.isEmpty())
        return;
    if (!publisher_)
        publisher_ = std::make_unique<BackgroundPublish>(
            [this](const PublishOutcome& outcome) { Show(outcome); });
    if (!status_) {
        status_ = new QLabel(&window_);
        window_.statusBar()->addWidget(status_, 1);
        // Shown now rather than when the window's layout gets round to it, so that the
        // controls make room for it at once.
        window_.statusBar()->show();
        if (statusShown_)
            statusShown_();
    }
    // The flag stays set until Show clears it, so an automatic publish that follows an asked one
    // does not lose the user's box.
    asked_ = asked_ || asked;
    status_->setText(QStringLiteral("Publishing to ") + publish.Url + QStringLiteral("..."));
    PublishTarget target;
    target.collection = QUrl(publish.Url, QUrl::StrictMode);
    target.user = publish.User;
    target.stateFolder = StateHome() + QStringLiteral("/tamsel/publish");
    target.timeoutMs = WindowTimeoutMs;
    publisher_->Start(file, clock_.Now(), target);
}

void WindowPublisher::Show(const PublishOutcome& outcome) {
    if (closed_ || !status_)
        return;
    const PublishSettings publish = ReadPublishSettings(store_);
    QString text = PublishSummary(outcome, QUrl(publish.Url));
    for (const QString& kept : outcome.kept)
        text += QStringLiteral("\nKept ") + kept;
    // The bar gets the first line only; the tool tip holds the whole text with its kept lines.
    status_->setText(text.section('\n', 0, 0));
    status_->setToolTip(text);
    // The flag is cleared before the box opens, so a further outcome that arrives meanwhile does
    // not raise another box for the same request.
    if (std::exchange(asked_, false))
        dialogs_.Message(outcome.published
                             ? MessageBoxRequest{text, MsgButtons::Ok, MsgIcon::None, {}, 0}
                             : ErrorBox(text.replace('\n', QStringLiteral("\r\n"))));
}

void WindowPublisher::ServerCommand(const QString& file) {
    const PublishSettings saved = ReadPublishSettings(store_);
    const ServerDialogResult chosen =
        dialogs_.ServerDialog({saved.Url, saved.User, HelpTopics::OptionsMenu, &window_});
    if (chosen.outcome != DialogOutcome::Chosen)
        return;
    // An empty address is a valid answer that turns publishing off, so only a filled one is
    // checked.
    if (!chosen.url.isEmpty()) {
        if (const auto refused = RefusedCollectionUrl(QUrl(chosen.url, QUrl::StrictMode))) {
            dialogs_.Message(ErrorBox(*refused));
            return;
        }
    }
    // Saved before the publish, since Publish reads the address and user from the store, not from
    // the dialog.
    if (!SavePublishSettings(store_, {chosen.url, chosen.user})) {
        dialogs_.Message(ErrorBox(QStringLiteral("The calendar server could not be kept in the "
                                                 "settings.")));
        return;
    }
    if (chosen.url.isEmpty()) {
        if (status_)
            status_->setText(QStringLiteral("Not publishing."));
        return;
    }
    // With no password typed, or no user to keep it under, there is nothing to store and the
    // publish starts at once.
    if (chosen.password.isEmpty() || chosen.user.isEmpty()) {
        Publish(file, true);
        return;
    }
    // The password goes to the secret service only; the publish reads it back from there.
    const QUrl url(chosen.url, QUrl::StrictMode);
    // The publish starts from the callback, as it would otherwise look for the password before it
    // is there. The file name is captured by value, because the caller's string may change while
    // the answer is awaited.
    StoreSecretLater(PublishSecretKey(url, chosen.user), chosen.password, SecretTimeoutMs, &window_,
                     [this, file](bool stored, const QString& error) {
                         if (!stored) {
                             dialogs_.Message(
                                 ErrorBox(QStringLiteral("The password could not be kept in the "
                                                         "secret service: ") +
                                          error));
                             return;
                         }
                         Publish(file, true);
                     });
}
