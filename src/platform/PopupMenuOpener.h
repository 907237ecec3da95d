#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class QWidget;

// Opens the window's pop-up menu at a right click, or at the menu key over the control that has
// the focus, on the controls it watches: where opensOver says yes for the control under the
// pointer, it calls open with the place and takes the event.
class PopupMenuOpener final : public QObject {
public:
    // Whether the menu key opens the menu too, or only the right mouse button does.
    enum class MenuKey { Opens, Ignored };

    PopupMenuOpener(std::function<bool(QWidget* under)> opensOver,
                    std::function<void(QPoint globalPos)> open, QObject* parent = nullptr,
                    MenuKey menuKey = MenuKey::Opens);

    void Watch(QObject* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OpensAt(QObject* watched, QPoint globalPos) const;

    std::function<bool(QWidget*)> opensOver_;
    std::function<void(QPoint)> open_;
    MenuKey menuKey_;
};
