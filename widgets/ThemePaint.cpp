#include "widgets/ThemePaint.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace vt {

void paintFill(QWidget *widget, const QColor &colour)
{
    if (!widget || !colour.isValid())
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::Button, colour);
    p.setColor(QPalette::Base, colour);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

void paintText(QWidget *widget, const QColor &colour)
{
    if (!widget || !colour.isValid())
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    p.setColor(QPalette::Text, colour);
    // An empty box's hint in the text's colour, dimmed as far as it still reads 4.5:1: the style's own
    // hint colour is near black, which vanishes on the dark themes' fields.
    QColor hint = colour;
    hint.setAlpha(180);
    p.setColor(QPalette::PlaceholderText, hint);
    widget->setPalette(p);
}

namespace {

// Draws a widget's 1-pixel frame after the widget has painted itself. A style rule would do the
// same, but a rule on a container puts every widget inside it under the style-sheet style: each
// theme switch then re-polishes the whole window (seconds) and every paint is slower.
class FramePainter : public QObject {
public:
    explicit FramePainter(QWidget *widget) : QObject(widget), widget_(widget)
    {
        setObjectName(QStringLiteral("FramePainter"));
        widget->installEventFilter(this);
    }
    void setColour(const QColor &colour)
    {
        colour_ = colour;
        widget_->update();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != widget_ || event->type() != QEvent::Paint || painting_)
            return false;
        painting_ = true;
        QCoreApplication::sendEvent(widget_, event); // the widget's own paint first
        painting_ = false;
        QPainter p(widget_);
        p.setPen(QPen(colour_, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(widget_->rect().adjusted(0, 0, -1, -1));
        return true;
    }

private:
    QWidget *widget_;
    QColor colour_;
    bool painting_ = false;
};

// Keeps a button's standard glyph in the button's text colour.
class GlyphTint : public QObject {
public:
    explicit GlyphTint(QAbstractButton *button) : QObject(button), button_(button)
    {
        setObjectName(QStringLiteral("GlyphTint"));
        button->installEventFilter(this);
    }
    void setGlyph(QStyle::StandardPixmap glyph)
    {
        glyph_ = glyph;
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == button_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        const QIcon source = button_->style()->standardIcon(glyph_, nullptr, button_);
        const QColor ink = button_->palette().color(QPalette::ButtonText);
        QIcon tinted;
        const QSize size = button_->iconSize();
        for (const qreal scale : {qreal(1), qreal(2)}) {
            QImage image = source.pixmap(size, scale).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (image.isNull())
                continue;
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn); // the glyph's shape, the text's colour
            p.fillRect(image.rect(), ink);
            p.end();
            tinted.addPixmap(QPixmap::fromImage(image));
        }
        button_->setIcon(tinted);
    }

    QAbstractButton *button_;
    QStyle::StandardPixmap glyph_ = QStyle::SP_CustomBase;
};

} // namespace

void setGlyph(QAbstractButton *button, QStyle::StandardPixmap glyph)
{
    if (!button)
        return;
    auto *tint = button->findChild<GlyphTint *>(QStringLiteral("GlyphTint"), Qt::FindDirectChildrenOnly);
    if (!tint)
        tint = new GlyphTint(button);
    tint->setGlyph(glyph);
}

void paintFrame(QWidget *widget, const QColor &colour)
{
    if (!widget || !colour.isValid())
        return;
    // The frame takes its pixel from the contents, as a framed panel's border does.
    if (auto *frame = qobject_cast<QFrame *>(widget); frame && frame->frameWidth() == 0) {
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(1);
    }
    auto *painter = widget->findChild<FramePainter *>(QStringLiteral("FramePainter"), Qt::FindDirectChildrenOnly);
    if (!painter)
        painter = new FramePainter(widget);
    painter->setColour(colour);
}

} // namespace vt
