/*
 * Places the list, labels and message box from the window's outer size, working in twips and
 * converting to pixels for the widgets. Layout does the full pass; a frame report repeats it only
 * when the frame's size has changed, and the date label can be placed alone after its text
 * changes.
 */
#include "MainLayout.h"

#include "Twips.h"
#include "WindowLook.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>

QSize MainLayout::FrameExtent() const {
    return (window_.frameGeometry().size() - window_.size()).expandedTo(QSize(0, 0));
}

void MainLayout::Layout() {
    if (window_.isMinimized())
        return;
    const int minWidth = Px(7080);
    const int minHeight = Px(3960);
    const QSize frame = FrameExtent();
    int width = window_.width() + frame.width();
    int height = window_.height() + frame.height();
    // Both sides go to the minimum when either is too small, so a tall but narrow window loses its
    // height too.
    if (width < minWidth || height < minHeight) {
        width = minWidth;
        height = minHeight;
        window_.resize(width - frame.width(), height - frame.height());
    }
    const double w = PixelsToTwips(width);
    // A status bar, where the window has one, takes its height from the list and the message.
    const auto* bar = window_.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    const int barHeight = bar && !bar->isHidden() ? bar->sizeHint().height() : 0;
    const double h = PixelsToTwips(height - barHeight);
    // At 7080 twips wide the list starts at 4320 and the message box is 3735 wide, ending 345
    // short of the list.
    const double lstLeft = w - 2760;
    PlaceTwips(list_, lstLeft, 840, 2415, h - 1755);
    labels_[0]->move(Px(lstLeft), Px(600));
    PlaceDateLabel(width);
    const double txtWidth = lstLeft - 585;
    PlaceTwips(message_, 240, 1560, txtWidth, h - 2505);
    PlaceTwips(labels_[3], 240, 720, txtWidth, 456);
}

void MainLayout::FrameReported() {
    const QSize frame = FrameExtent();
    if (frame == frame_)
        return;
    frame_ = frame;
    Layout();
}

void MainLayout::PlaceDateLabel() {
    PlaceDateLabel(window_.width() + FrameExtent().width());
}

void MainLayout::PlaceDateLabel(int windowWidth) {
    QLabel* date = labels_[1];
    date->adjustSize();
    date->move(Px(PixelsToTwips(windowWidth) - 350) - date->width(), Px(120));
}
