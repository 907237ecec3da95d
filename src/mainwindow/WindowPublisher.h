#pragma once

#include <QString>
#include <functional>
#include <memory>

class BackgroundPublish;
class Clock;
class DialogService;
class QLabel;
class QMainWindow;
class SettingsStore;
struct PublishOutcome;

// The window's publish to the calendar server of the settings (Options > Publish to Calendar
// Server...): started after each load and each save of the window's file, run beside the
// window, its outcome in the window's status bar, which shows only once a server is set. A box
// shows the outcome only of a publish the user asked for in that dialog.
class WindowPublisher {
public:
    // closed: the window has closed, and shows nothing more; statusShown: the window's status
    // bar has just appeared, and the controls above it make room.
    WindowPublisher(QMainWindow& window, DialogService& dialogs, SettingsStore& store,
                    const Clock& clock, const bool& closed, std::function<void()> statusShown);
    // Stops a publish in progress.
    ~WindowPublisher();
    WindowPublisher(const WindowPublisher&) = delete;
    WindowPublisher& operator=(const WindowPublisher&) = delete;

    // Publishes file when a server is set; asked: the user asked for it.
    void Publish(const QString& file, bool asked);
    // The dialog, the server and user kept, the password handed to the secret service, then a
    // publish of file as asked.
    void ServerCommand(const QString& file);

private:
    void Show(const PublishOutcome& outcome);

    QMainWindow& window_;
    DialogService& dialogs_;
    SettingsStore& store_;
    const Clock& clock_;
    const bool& closed_;
    const std::function<void()> statusShown_;
    std::unique_ptr<BackgroundPublish> publisher_;
    bool asked_ = false;
    QLabel* status_ = nullptr;
};
