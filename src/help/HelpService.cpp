#include "HelpService.h"

#include "About.h"
#include "DialogService.h"
#include "HelpFile.h"
#include "HelpWindow.h"

HelpService::HelpService(DialogService& dialogs, QString helpFile)
    : dialogs_(dialogs), helpFile_(std::move(helpFile)) {}

HelpService::~HelpService() {
    delete window_.data();
}

HelpWindow* HelpService::Window() const {
    return window_;
}

void HelpService::ShowTopic(int topic) {
    // A box that took the window along and was destroyed has taken it with it: make a new one.
    if (!window_) {
        window_ = new HelpWindow(helpFile_.isEmpty() ? HelpFile::Find() : helpFile_);
        window_->setAttribute(Qt::WA_QuitOnClose, false);
    }
    window_->ShowTopic(topic);
}

void HelpService::ShowAbout(QWidget* parent) {
    dialogs_.SetPointer(Pointer::Busy);
    About box(dialogs_, parent);
    box.SetHelp([this](int topic) { ShowTopic(topic); });
    dialogs_.SetPointer(Pointer::Normal);
    if (aboutProbe_)
        aboutProbe_(box);
    box.exec();
    dialogs_.SetPointer(Pointer::Normal);
}
