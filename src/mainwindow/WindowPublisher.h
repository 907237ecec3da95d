#pragma once

#include <QString>
#include <functional>
#include <memory>

class BackgroundPublish;
class Clock;
class QDateTime;
class DialogService;
class QLabel;
class QMainWindow;
class SettingsStore;
struct EventRecord;
struct PublishOutcome;
struct SyncOutcome;
struct PublishTarget;

// The window's publish to the calendar server of the settings (Options > Publish to Calendar
// Server...): of the one event file chosen there, started after each load and each save of that
// file, run beside the window, its outcome in the window's status bar, which shows only once a
// server is set. Loading another file publishes nothing, so the collection never comes to
// mirror a file it was not meant for. A box shows the outcome only of a publish the user asked
// for in that dialog; a publish refused because the collection is another file's asks, once,
// whether the collection is to mirror this file instead. Where the dialog chose syncing, the
// same runs sync both ways instead; what a sync wrote into the file is handed to synced, a
// conflict or a refusal is said in the status bar and once in a box.
class WindowPublisher {
public:
    using Run = std::function<PublishOutcome(const QString& eventFile, const QDateTime& now,
                                             const PublishTarget& target)>;
    // closed: the window has closed, and shows nothing more; statusShown: the window's status
    // bar has just appeared, and the controls above it make room; run: the publish run itself,
    // PublishEvents when empty.
    WindowPublisher(QMainWindow& window, DialogService& dialogs, SettingsStore& store,
                    const Clock& clock, const bool& closed, std::function<void()> statusShown,
                    Run run = {});
    // synced: a sync has changed file, to be loaded again; defaults: what an event new from the
    // server gets beside what it says.
    void ForSync(std::function<void(const QString& file)> synced,
                 std::function<EventRecord()> defaults);
    // Stops a publish in progress.
    ~WindowPublisher();
    WindowPublisher(const WindowPublisher&) = delete;
    WindowPublisher& operator=(const WindowPublisher&) = delete;

    // The window has loaded file: published when a server is set and it is the chosen file.
    void Loaded(const QString& file);
    // The editor has saved file: published when a server is set and it is the chosen file.
    void Saved(const QString& file);
    // The dialog, its file the chosen one, else autoLoadFile, else loadedFile; the server, user
    // and file kept, the password handed to the secret service, then a publish of the chosen
    // file as asked. filter: the event files' filter of the Browse button's file dialog.
    void ServerCommand(const QString& loadedFile, const QString& autoLoadFile,
                       const QString& filter);

private:
    // The chosen file when file is that file (any path naming it), else empty.
    QString ChosenFor(const QString& file) const;
    // replace: the collection is to mirror file even where it holds another file's events.
    void Start(const QString& file, bool asked, bool replace = false);
    void NotPublished(const QString& file, const QString& chosen);
    QLabel& Status();
    void Show(const QString& file, const PublishOutcome& outcome);
    // A run's text (the summary, then its lines) on the status line and in full in the tip, the
    // state's notice and a state not kept added to text.
    void ShowOutcome(const QString& file, QString& text, const QString& stateNotice,
                     const QString& notKept);
    void ShowSync(const QString& file, const SyncOutcome& outcome);

    QMainWindow& window_;
    DialogService& dialogs_;
    SettingsStore& store_;
    const Clock& clock_;
    const bool& closed_;
    const std::function<void()> statusShown_;
    const Run run_;
    std::function<void(const QString&)> synced_;
    std::function<EventRecord()> defaults_;
    std::unique_ptr<BackgroundPublish> publisher_;
    bool asked_ = false;
    // The question of a refused publish, once until the dialog's next OK.
    bool refusalShown_ = false;
    bool stateErrorShown_ = false; // a state not kept, on the status line once
    QLabel* status_ = nullptr;
    QString outcomeTip_; // the last outcome in full, the status's tip
};
