/*
 * An event filter that turns right clicks and the menu key into one call of open_. Watch installs
 * it on a control; eventFilter then sees that control's events first, and OpensAt asks opensOver_
 * about the widget at that place. An event that opened the menu is not passed on to the control.
 */
#include "PopupMenuOpener.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWidget>

PopupMenuOpener::PopupMenuOpener(std::function<bool(QWidget* under)> opensOver,
                                 std::function<void(QPoint globalPos)> open, QObject* parent,
                                 MenuKey menuKey)
    : QObject(parent), opensOver_(std::move(opensOver)), open_(std::move(open)), menuKey_(menuKey) {
}

void PopupMenuOpener::Watch(QObject* control) {
    control->installEventFilter(this);
}

bool PopupMenuOpener::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->globalPosition().toPoint();
        // The exit time-out has seen the press already.
        if (mouse->button() == Qt::RightButton && OpensAt(watched, at)) {
            open_(at);
            return true;
        }
        break;
    }
    case QEvent::ContextMenu: {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        // Only the keyboard's request counts here. A right click can bring a context menu event as
        // well, and it has been dealt with as a button press above.
        if (menuKey_ == MenuKey::Opens && menu->reason() == QContextMenuEvent::Keyboard &&
            OpensAt(watched, menu->globalPos())) {
            open_(menu->globalPos());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool PopupMenuOpener::OpensAt(QObject* watched, QPoint globalPos) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // A press that a control left to its parent still belongs to the control under the pointer.
    QWidget* under = widget->childAt(widget->mapFromGlobal(globalPos));
    // childAt gives null where no child lies at the point; the watched widget itself is asked
    // about then.
    return opensOver_(under ? under : widget);
}
