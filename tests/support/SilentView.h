#pragma once

#include "ReminderView.h"

// A main window that shows nothing: for scans whose results a test reads from the list file.
class SilentView final : public ReminderView {
public:
    void SetCaption(const QString&) override {}
    void SetDateLabel(const QString&) override {}
    void ClearList() override {}
    void AddListLine(const QByteArray&) override {}
    void SelectListLine(int) override {}
    int SelectedListLine() const override { return -1; }
    void SetMessageText(const QByteArray&) override {}
    void SetBannerText(const QString&) override {}
    void SetBannerOpaque(bool) override {}
    void StopBlink() override {}
    void EnablePrintAndRange() override {}
};
