#pragma once
// Control kinds the main window and its small windows share.
#include <QEvent>
#include <QLineEdit>
#include <QMenuBar>

// The skinned search edit of the status bar and of the keyboard wizard. The key relay hands
// keys to these but leaves every other line edit alone.
class TscGPEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// The main window's menu bar. A menu bar watches every event of its window, and for each one
// asks its style whether Alt opens the menus; the bar's colours come from a style sheet, whose
// style looks its rules up to answer. The window gets a repaint request for each repaint of any
// of its widgets, many a second on a live page. The events the bar never acts on (repaints,
// timers, queued calls) pass by without that look; its Alt keys, mouse and focus handling stay.
class TMainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    using QMenuBar::QMenuBar;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Paint:
        case QEvent::Timer:
        case QEvent::MetaCall: return false;
        default: return QMenuBar::eventFilter(watched, event);
        }
    }
};
