#include "shell/Titlebar.h"

#include "shell/Toplevel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

TTitleBar::TTitleBar(QWidget *window, const QString &title, const QColor &background) : QFrame(window), Window(window)
{
    setObjectName(QStringLiteral("Panel_Title"));
    setFixedHeight(26);
    if (background.isValid()) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::ButtonText, Qt::white); // the close glyph, like the title
        setPalette(p);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);
    Label_Form_Title = new QLabel(title, this);
    Label_Form_Title->setObjectName(QStringLiteral("Label_Form_Title"));
    row->addWidget(Label_Form_Title, 1);
    Btn_Form_Close = new QPushButton(QStringLiteral("✕"), this);
    Btn_Form_Close->setObjectName(QStringLiteral("Btn_Form_Close"));
    Btn_Form_Close->setFixedSize(40, 25);
    Btn_Form_Close->setFlat(true);
    row->addWidget(Btn_Form_Close);
    QObject::connect(Btn_Form_Close, &QPushButton::clicked, window, &QWidget::close);
    installEventFilter(this);
    Label_Form_Title->installEventFilter(this);
}

bool TTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            Dragging = true;
            DragOffset = e->globalPosition().toPoint() - Window->frameGeometry().topLeft();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (Dragging) {
            Window->move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - DragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        Dragging = false;
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

TTitledFrame SetUpTitledFrame(QWidget *window, const QString &title, const QColor &background)
{
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TTitledFrame frame;
    frame.Title = new TTitleBar(window, title, background);
    column->addWidget(frame.Title);
    frame.Body = new QFrame(window);
    frame.Body->setObjectName(QStringLiteral("Panel_Form"));
    column->addWidget(frame.Body, 1);
    // The window system shows the title bar's text, not an object name.
    if (!title.trimmed().isEmpty())
        vt::setShownTitle(window, title);
    return frame;
}

TTitleBar *SetUpTitledWindow(QWidget *window, TTitledParts &parts, const QString &title, const QColor &background)
{
    const TTitledFrame frame = SetUpTitledFrame(window, title, background);
    parts.Panel_Title = frame.Title;
    parts.Label_Form_Title = frame.Title->Label_Form_Title;
    parts.Btn_Form_Close = frame.Title->Btn_Form_Close;
    parts.Panel_Form = frame.Body;
    return frame.Title;
}

void CentreOnScreen(QWidget *window)
{
    vt::fitOnScreen(window, nullptr, window->size());
}
