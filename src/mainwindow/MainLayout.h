#pragma once

#include <QSize>
#include <array>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QWidget;

// Keeps the main window's controls where its design places them for the window's size, and the
// window at its smallest designed size. The design's sizes are the window's outer ones, its
// frame and title bar included: once the window manager has reported its frame they are measured
// so; where no frame is known the inner size stands in for the outer one.
class MainLayout {
public:
    // The controls are read at each layout, so they may be built after this.
    MainLayout(QWidget& window, QListWidget* const& list, const std::array<QLabel*, 4>& labels,
               QPlainTextEdit* const& message)
        : window_(window), list_(list), labels_(labels), message_(message) {}

    void Layout();
    // The window manager reports its frame as it shows and places the window; from then on the
    // layout measures the outer size.
    void FrameReported();
    // The date sizes itself to its text and keeps 350 twips from the right edge.
    void PlaceDateLabel();

private:
    // How much the window manager's frame adds to the window's size; 0 where none is known.
    QSize FrameExtent() const;
    void PlaceDateLabel(int windowWidth);

    QWidget& window_;
    QListWidget* const& list_;
    const std::array<QLabel*, 4>& labels_;
    QPlainTextEdit* const& message_;
    QSize frame_; // the frame last reported
};
