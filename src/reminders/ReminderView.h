#pragma once

#include <QByteArray>
#include <QString>

// What the reminder scan and the reminder display fill: the main window, or a stand-in for the
// command-line tool and the tests. Texts that come from an event file stay bytes (Windows-1252);
// the window converts them.
class ReminderView {
public:
    virtual ~ReminderView() = default;

    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetDateLabel(const QString& text) = 0;

    virtual void ClearList() = 0;
    virtual void AddListLine(const QByteArray& line) = 0;
    // false for a stand-in that shows no list: the scan then builds no lines for it.
    virtual bool ShowsListLines() const { return true; }
    // Selecting a line runs the list's click handling, which shows that reminder.
    virtual void SelectListLine(int index) = 0;
    virtual int SelectedListLine() const = 0; // -1: none

    virtual void SetMessageText(const QByteArray& text) = 0;
    virtual void SetBannerText(const QString& text) = 0;
    virtual void SetBannerOpaque(bool opaque) = 0;
    virtual void StopBlink() = 0;

    // Print to File and Range, in the menu and as buttons.
    virtual void EnablePrintAndRange() = 0;
};
