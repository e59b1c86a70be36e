#include "account/Newsalert.h"

#include "account/Newspoll.h"
#include "chart/TextRecorder.h"
#include "platform/Gbk.h"
#include "shell/Main.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStaticText>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <numeric>
#include <QTimer>
#include <QVBoxLayout>

void PublishNews(TForm1 &form, const TNewsSnapshot &snapshot)
{
    if (form.NewsRows.size() < size_t(TForm1::kNewsRows))
        form.NewsRows.resize(size_t(TForm1::kNewsRows));
    form.NewsRowCount = int(snapshot.Rows.size());
    for (size_t i = 0; i < snapshot.Rows.size() && i < form.NewsRows.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            form.NewsRows[i][c] = snapshot.Rows[i][c];
    if (snapshot.HasLatest) {
        form.NewsLatestDate = snapshot.LatestDate;
        form.NewsLatestTitle = snapshot.LatestTitle;
        form.NewsLatestBody = snapshot.LatestBody;
        form.NewsLatestStamp = snapshot.LatestStamp;
    }
}

void ShowNewsAlert(TForm1 &form)
{
    if (!(form.NewsLatestStamp > form.NewsShownStamp))
        return;
    const QString date = vt::gbkToUtf16(form.NewsLatestDate);
    const QString title = vt::gbkToUtf16(form.NewsLatestTitle);
    auto *alert = new TNewsAlertWindow(title, date + QStringLiteral("\r\n") + vt::gbkToUtf16(form.NewsLatestBody), &form);
    alert->show();
    form.NewsShownStamp = form.NewsLatestStamp;
    if (form.Label_ZX) {
        form.Label_ZX->setText(date + QStringLiteral("  ") + title);
        form.Label_ZX->update();
    }
}

void Timer_ZXTimer(TForm1 &form)
{
    if (!form.Label_ZX)
        return;
    auto *ticker = form.Label_ZX->findChild<TNewsTicker *>(QString(), Qt::FindDirectChildrenOnly);
    if (!ticker)
        ticker = new TNewsTicker(form.Label_ZX);
    ticker->step();
}

TNewsAlertWindow::TNewsAlertWindow(const QString &caption, const QString &text, QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("dxAlert1"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(320, 200);
    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    Caption = new QLabel(caption, this);
    Caption->setObjectName(QStringLiteral("AlertCaption"));
    QFont cf(QStringLiteral("微软雅黑"));
    cf.setPixelSize(15);
    cf.setBold(true);
    Caption->setFont(cf);
    head->addWidget(Caption, 1);
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("AlertClose"));
    close->setFlat(true);
    close->setFixedSize(24, 24);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    head->addWidget(close);
    layout->addLayout(head);
    Text = new QLabel(text, this);
    Text->setObjectName(QStringLiteral("AlertText"));
    QFont tf(QStringLiteral("微软雅黑"));
    tf.setPixelSize(13);
    Text->setFont(tf);
    Text->setWordWrap(true);
    Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Text, 1);
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        move(r.right() - width() - 8, r.bottom() - height() - 8);
    }
    QTimer::singleShot(6000, this, &QWidget::close);
}

TNewsTicker::TNewsTicker(QLabel *label) : QObject(label), Label(label)
{
    label->installEventFilter(this);
    // The paint below fills the whole line: five steps a second repaint the line alone, never the
    // status bar under it.
    label->setAttribute(Qt::WA_OpaquePaintEvent);
}

void TNewsTicker::follow()
{
    const QPalette &pal = Label->palette();
    const QColor ink = pal.color(QPalette::WindowText);
    const QColor paper = pal.color(Label->backgroundRole());
    const qreal ratio = Label->devicePixelRatioF();
    const bool textMoved = Label->text() != laidOutText_ || !(Label->font() == laidOutFont_);
    if (!textMoved && ink == laidOutInk_ && paper == laidOutPaper_ && Label->height() == laidOutHeight_ && ratio == laidOutRatio_)
        return;
    if (textMoved) {
        laidOutText_ = Label->text();
        laidOutFont_ = Label->font();
        const QFontMetrics fm(laidOutFont_);
        textWidth_ = fm.horizontalAdvance(laidOutText_);
        // Each character's span where the whole line really puts it: a character's own rounded
        // advance differs from its place in the line by a fraction of a pixel, and twenty of them
        // added up let half of the next glyph into the shown span at the line's edge.
        QTextLayout layout(laidOutText_, laidOutFont_);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        advances_.resize(size_t(laidOutText_.size()));
        int was = 0;
        for (qsizetype i = 0; i < laidOutText_.size(); ++i) {
            const int end = line.isValid() ? qRound(line.cursorToX(int(i + 1)))
                                           : was + fm.horizontalAdvance(laidOutText_.at(i));
            advances_[size_t(i)] = std::max(0, end - was);
            was += advances_[size_t(i)];
        }
    }
    laidOutInk_ = ink;
    laidOutPaper_ = paper;
    laidOutHeight_ = Label->height();
    laidOutRatio_ = ratio;
    strip_ = QPixmap();
    if (textWidth_ <= 0 || laidOutHeight_ <= 0)
        return;
    // The whole line once, on the line's own background, where the paint later copies from; as
    // wide as the characters' advances added up, which the shown span is measured by.
    const int stripWidth = std::max(textWidth_, std::accumulate(advances_.begin(), advances_.end(), 0));
    strip_ = QPixmap(qCeil(stripWidth * ratio), qCeil(laidOutHeight_ * ratio));
    strip_.setDevicePixelRatio(ratio);
    strip_.fill(paper);
    QPainter p(&strip_);
    p.setFont(laidOutFont_);
    p.setPen(ink);
    QStaticText text(laidOutText_);
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), laidOutFont_);
    p.drawStaticText(QPoint(0, textTop()), text);
}

int TNewsTicker::textTop() const
{
    return (Label->height() - Label->fontMetrics().height()) / 2;
}

TNewsTicker::Shown TNewsTicker::shownAt(int offset) const
{
    // Only the characters wholly inside the line show: one entering or leaving at an edge shows
    // once it is in whole, so no character is ever cut in half.
    Shown s;
    const int n = int(advances_.size());
    int x = offset;
    while (s.from < n && x < 0)
        x += advances_[size_t(s.from++)];
    int right = x;
    s.to = s.from;
    while (s.to < n && right + advances_[size_t(s.to)] <= Label->width())
        right += advances_[size_t(s.to++)];
    if (s.to > s.from)
        s.rect = QRect(x, 0, right - x, Label->height());
    return s;
}

void TNewsTicker::step()
{
    follow();
    const QRect was = shownAt(ScrollOffset).rect;
    ScrollOffset -= 5;
    if (ScrollOffset + textWidth_ < 0)
        ScrollOffset = Label->width();
    // Only the characters move: the line repaints where they were and where they are now, not
    // its empty rest. No news yet: nothing moves; a hidden line paints nothing.
    // Painted at once, inside the timer's own event: an update would post a repaint request and
    // wake the event loop a second time, five times a second, for a strip of 22 pixels.
    const QRect now = shownAt(ScrollOffset).rect;
    if (!was.isEmpty() || !now.isEmpty())
        Label->repaint(was.united(now));
}

bool TNewsTicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label && event->type() == QEvent::Paint) {
        follow();
        QPainter p(Label);
        // Only whole characters show: the span of the strip they take is copied, the rest of the
        // line is its background.
        const Shown shown = shownAt(ScrollOffset);
        const QColor paper = Label->palette().color(Label->backgroundRole());
        if (vt::TextLayoutRecorder::active())
            vt::TextLayoutRecorder::claim(Label);
        // What this paint covers: a step's repaint is the span the characters left and the span
        // they now take, so the background to fill is the sliver they uncovered, not the line.
        const QRect area = static_cast<QPaintEvent *>(event)->rect() & Label->rect();
        if (shown.rect.isEmpty() || strip_.isNull()) {
            p.fillRect(area, paper);
            return true;
        }
        // The characters' span is as high as the line: what is left of it is at most a piece at
        // each side.
        if (area.left() < shown.rect.left())
            p.fillRect(QRect(QPoint(area.left(), area.top()), QPoint(shown.rect.left() - 1, area.bottom())), paper);
        if (area.right() > shown.rect.right())
            p.fillRect(QRect(QPoint(shown.rect.right() + 1, area.top()), QPoint(area.right(), area.bottom())), paper);
        const qreal ratio = strip_.devicePixelRatio();
        const QRectF from((shown.rect.x() - ScrollOffset) * ratio, 0, shown.rect.width() * ratio, shown.rect.height() * ratio);
        p.drawPixmap(QRectF(shown.rect), strip_, from);
        p.setPen(laidOutInk_);
        if (vt::TextLayoutRecorder::active())
            vt::TextLayoutRecorder::record(&p, laidOutText_.mid(shown.from, shown.to - shown.from),
                                           QRect(shown.rect.x(), textTop(), shown.rect.width(),
                                                 Label->fontMetrics().height()));
        return true;
    }
    return QObject::eventFilter(watched, event);
}
