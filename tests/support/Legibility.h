#pragma once
// Whether a rendered widget can be read: no text drawn over another text, none outside its room
// (plot, cell, widget, or a parent that cuts the widget off), none cut. Texts of the chart layer
// and the grid kit come from what they report while painting (vt::TextLayoutRecorder); labels,
// buttons, line edits, combo boxes and tab bars are measured from their text, font and size.
//
//   vttest::expectLegible(window);   // the window shown at its size, its data in place

#include "chart/TextRecorder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vttest {

namespace legibility {

struct Text {
    QString text;
    QRect rect;  // the whole text, in the checked widget's coordinates
    QRect area;  // its room, cut by every parent between its widget and the checked one
    const QWidget *owner = nullptr;
    bool fits = true;  // measured texts: the widget holds the whole text
};

inline std::string describe(const QWidget *w)
{
    if (!w)
        return "?";
    std::string name = w->objectName().toStdString();
    const std::string cls = w->metaObject()->className();
    // Unnamed parts of a composite widget (a grid's viewport) are known by their named parent.
    if (name.empty() || name.rfind("qt_", 0) == 0) {
        const QWidget *p = w->parentWidget();
        while (p && (p->objectName().isEmpty() || p->objectName().startsWith(QLatin1String("qt_"))))
            p = p->parentWidget();
        return cls + (p ? " in " + p->objectName().toStdString() : std::string());
    }
    return cls + " " + name;
}

inline std::string show(const QRect &r)
{
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

inline std::string show(const Text &t)
{
    return "\"" + t.text.toStdString() + "\" " + show(t.rect) + " on " + describe(t.owner);
}

// Visible to the checked widget, and the part of it its parents leave on screen (top coordinates).
inline bool visibleRect(const QWidget *w, const QWidget *top, QRect &out)
{
    if (w != top && (!w->isVisibleTo(top) || !top->isAncestorOf(w)))
        return false;
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && w != top; p = p->parentWidget()) {
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
        if (p == top)
            break;
    }
    out = r;
    return !r.isEmpty();
}

inline QString plainMnemonicText(QString t)
{
    t.replace(QLatin1String("&&"), QString(QChar(0x1)));
    t.remove(QLatin1Char('&'));
    t.replace(QChar(0x1), QLatin1Char('&'));
    return t;
}

// A label's or button's text measured against the room its widget gives it.
inline bool measured(const QWidget *w, const QWidget *top, Text &out)
{
    QRect shown;
    if (!visibleRect(w, top, shown))
        return false;
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    const QFontMetrics fm(w->font());
    QSize need;
    QRect room;
    Qt::Alignment align = Qt::AlignCenter;
    QString text;
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        text = l->text();
        if (text.isEmpty())
            return false;
        room = l->contentsRect();
        const int m = l->margin();
        room.adjust(m, m, -m, -m);
        align = l->alignment();
        const bool rich = l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            doc.setDocumentMargin(0);
            doc.setHtml(text);
            if (l->wordWrap())
                doc.setTextWidth(room.width());
            text = doc.toPlainText();
            need = QSize(int(std::ceil(l->wordWrap() ? room.width() : doc.idealWidth())),
                         int(std::ceil(doc.size().height())));
        } else if (l->wordWrap()) {
            need = fm.boundingRect(QRect(0, 0, room.width(), 100000), int(Qt::TextWordWrap), text).size();
            need.setWidth(std::min(need.width(), room.width()));
        } else {
            need = fm.size(0, text);
        }
    } else if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
        text = plainMnemonicText(b->text());
        if (text.isEmpty())
            return false;
        if (auto *tb = qobject_cast<const QToolButton *>(w); tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly &&
                                                              !tb->icon().isNull())
            return false;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        int extra = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        if (qobject_cast<const QCheckBox *>(w)) {
            room = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
            align = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (qobject_cast<const QRadioButton *>(w)) {
            room = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
            align = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (auto *pb = qobject_cast<const QPushButton *>(w)) {
            if (pb->isFlat())
                opt.features |= QStyleOptionButton::Flat;
            room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        } else {
            room = b->rect().adjusted(2, 2, -2, -2);
        }
        need = fm.size(Qt::TextShowMnemonic, b->text());
        need.rwidth() += extra;
    } else if (auto *e = qobject_cast<const QLineEdit *>(w)) {
        // What the box shows: its text (as echoed) or, empty, its placeholder.
        text = e->text().isEmpty() ? e->placeholderText() : e->displayText();
        if (text.isEmpty())
            return false;
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins m = e->textMargins();
        room = room.marginsRemoved(m).adjusted(2, 0, -2, 0); // the box's own side spacing
        align = e->alignment();
        need = fm.size(Qt::TextSingleLine, text);
    } else if (auto *cb = qobject_cast<const QComboBox *>(w)) {
        // An editable box shows its text in its line edit, measured as one.
        if (cb->isEditable())
            return false;
        text = cb->currentText();
        if (text.isEmpty())
            return false;
        QStyleOptionComboBox opt;
        opt.initFrom(cb);
        opt.editable = false;
        opt.frame = cb->hasFrame();
        opt.currentText = text;
        opt.currentIcon = cb->itemIcon(cb->currentIndex());
        opt.iconSize = cb->iconSize();
        room = cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
        align = Qt::AlignLeft | Qt::AlignVCenter;
        need = fm.size(Qt::TextSingleLine, text);
        if (!opt.currentIcon.isNull())
            need.rwidth() += opt.iconSize.width() + 4;
    } else {
        return false;
    }
    // Glyph boxes carry a little space under the descent; two pixels of it may be covered.
    const int slack = 2;
    out.text = text;
    out.owner = w;
    out.area = room.translated(at) & shown;
    const QSize placed = need;
    out.rect = QStyle::alignedRect(w->layoutDirection(), align, placed, room).translated(at);
    out.fits = need.width() <= room.width() && need.height() <= room.height() + slack;
    return true;
}

// Each tab's caption measured against the room its tab gives it (a tab scrolled out of the bar
// is not on screen and not measured). Side tabs read turned: their length runs along the bar.
inline void measuredTabs(const QTabBar *bar, const QWidget *top, std::vector<Text> &out)
{
    QRect shown;
    if (!visibleRect(bar, top, shown))
        return;
    const QPoint at = bar->mapTo(top, QPoint(0, 0));
    const QFontMetrics fm(bar->font());
    const bool turned = bar->shape() == QTabBar::RoundedEast || bar->shape() == QTabBar::RoundedWest ||
                        bar->shape() == QTabBar::TriangularEast || bar->shape() == QTabBar::TriangularWest;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QString text = plainMnemonicText(bar->tabText(i));
        if (text.isEmpty())
            continue;
        const QRect tab = bar->tabRect(i);
        if (!bar->rect().intersects(tab))
            continue;
        // The tab less a little padding along its text (style sheets give no reliable text rect).
        QSize need = fm.size(Qt::TextShowMnemonic, text);
        if (!bar->tabIcon(i).isNull())
            need.rwidth() += bar->iconSize().width() + 4;
        if (turned)
            need.transpose();
        const QRect room = turned ? tab.adjusted(0, 2, 0, -2) : tab.adjusted(2, 0, -2, 0);
        Text t;
        t.text = text;
        t.owner = bar;
        t.area = room.translated(at) & shown;
        t.rect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, need, room).translated(at);
        // Glyph boxes carry a little space under the descent; two pixels of it may be covered.
        const int slack = 2;
        t.fits = turned ? need.height() <= room.height() && need.width() <= room.width() + slack
                        : need.width() <= room.width() && need.height() <= room.height() + slack;
        out.push_back(t);
    }
}

}  // namespace legibility

// Renders `w` (with its visible children) and lists every text that cannot be read as it is.
inline std::vector<std::string> legibilityProblems(QWidget *w)
{
    using legibility::Text;
    std::vector<std::string> problems;
    if (!w)
        return problems;
    w->ensurePolished();
    for (QWidget *c : w->findChildren<QWidget *>())
        if (c->layout())
            c->layout()->activate();
    if (w->layout())
        w->layout()->activate();

    vt::TextLayoutRecorder::start();
    (void)w->grab();
    vt::TextLayoutRecorder::stop();

    std::vector<Text> texts;
    for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts()) {
        QRect shown;
        if (!d.owner || !legibility::visibleRect(d.owner, w, shown))
            continue;
        const QPoint at = d.owner->mapTo(w, QPoint(0, 0));
        Text t{d.text, d.rect.translated(at), d.area.translated(at) & shown, d.owner, true};
        // A repaint of the same text in the same place is one text.
        const bool again = std::any_of(texts.begin(), texts.end(), [&](const Text &o) {
            return o.owner == t.owner && o.rect == t.rect && o.text == t.text;
        });
        if (!again)
            texts.push_back(t);
    }
    std::vector<const QWidget *> all{w};
    for (QWidget *c : w->findChildren<QWidget *>())
        all.push_back(c);
    // A widget that reported its own texts while painting (a label whose painting something else
    // took over, like a scrolling line) is read by those, not by the text it holds.
    auto reported = [](const QWidget *c) {
        const auto &drawn = vt::TextLayoutRecorder::texts();
        return std::any_of(drawn.begin(), drawn.end(), [c](const vt::DrawnText &d) { return d.owner == c; });
    };
    for (const QWidget *c : all) {
        if (reported(c))
            continue;
        Text t;
        if (legibility::measured(c, w, t))
            texts.push_back(t);
        else if (auto *bar = qobject_cast<const QTabBar *>(c))
            legibility::measuredTabs(bar, w, texts);
    }

    for (const Text &t : texts) {
        if (!t.fits)
            problems.push_back("cut: " + legibility::show(t) + " has room " + legibility::show(t.area));
        else if (!t.area.contains(t.rect))
            problems.push_back("outside its room: " + legibility::show(t) + " room " + legibility::show(t.area));
    }
    // Touching boxes are apart; a pixel of overlap is the glyph box's spare space, not ink.
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const QRect both = texts[i].rect & texts[j].rect;
            if (both.width() > 1 && both.height() > 1)
                problems.push_back("overlap: " + legibility::show(texts[i]) + " and " + legibility::show(texts[j]));
        }
    return problems;
}

// Fails the running test with every problem legibilityProblems finds.
inline void expectLegible(QWidget *w, const std::string &what = std::string())
{
    const std::vector<std::string> problems = legibilityProblems(w);
    std::string all;
    for (const std::string &p : problems)
        all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << (what.empty() ? std::string("widget") : what) << " is not legible:" << all;
}

}  // namespace vttest
