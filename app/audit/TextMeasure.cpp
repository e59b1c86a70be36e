/*
 * Works out, for widgets that paint their text through QStyle, how much space a text needs and how
 * much the widget gives it, without painting anything. The measuring functions first call
 * visibleRect, which drops a widget hidden from `top` and yields the part its parents leave
 * showing. They then take the need from font metrics and the room from the style or fixed
 * paddings, in the widget's own coordinates, and shift the results into those of `top`. The
 * judgement compares need with the uncut room, while the area alone reflects clipping. One
 * function fills a single result and returns a bool; the others append to the caller's vector
 * without clearing it.
 */
#include "app/audit/TextMeasure.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vt::audit {

namespace {

// Glyph boxes carry a little space under the descent; two pixels of it may be covered.
constexpr int kSlack = 2;

} // namespace

// On the first test's failure `out` stays untouched; when clipping leaves nothing, `out` is
// written with the empty rectangle and the result is still false. Callers must therefore go by the
// return value.
bool visibleRect(const QWidget *w, const QWidget *top, QRect &out)
{
    // isVisibleTo asks whether the widget would show if `top` were shown, so a page that is itself
    // hidden can still be measured. When `w` is `top` itself, neither test applies.
    if (w != top && (!w->isVisibleTo(top) || !top->isAncestorOf(w)))
        return false;
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    // Each ancestor up to and including `top` cuts the rectangle, since a child paints only inside
    // its parents. For `w == top` the loop does not run and the full size stands.
    for (const QWidget *p = w->parentWidget(); p && w != top; p = p->parentWidget()) {
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
        if (p == top)
            break;
    }
    out = r;
    return !r.isEmpty();
}

QString plainMnemonicText(QString t)
{
    // The doubled mark is parked as U+0001 first, because removing single marks would otherwise
    // take both of its characters. "Save && E&xit" loses the one before x and gets the parked one
    // back, giving "Save & Exit".
    t.replace(QLatin1String("&&"), QString(QChar(0x1)));
    t.remove(QLatin1Char('&'));
    t.replace(QChar(0x1), QLatin1Char('&'));
    return t;
}

// Each branch sets text, need, room and, where it is not centred, alignment; the common tail turns
// them into the result. `out` is written only when the function returns true, and `elided` is not
// set here, so it keeps what the caller's struct held.
bool measureWidgetText(const QWidget *w, const QWidget *top, MeasuredText &out)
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
        // AutoText labels choose their format from the content, so the same guess is made here;
        // measuring markup as plain text would count the tags as visible letters.
        const bool rich = l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            // A QTextDocument has a margin of its own by default, which would be added to the need
            // although the label's margin is already taken off the room.
            doc.setDocumentMargin(0);
            doc.setHtml(text);
            if (l->wordWrap())
                doc.setTextWidth(room.width());
            // The reported text is what the reader sees, without the markup.
            text = doc.toPlainText();
            // A wrapped text takes the room's width as its own, so only its height can fail to
            // fit. An unwrapped one needs its ideal width. Fractions round up so that a part of a
            // pixel still counts.
            need = QSize(int(std::ceil(l->wordWrap() ? room.width() : doc.idealWidth())),
                         int(std::ceil(doc.size().height())));
        } else if (l->wordWrap()) {
            // The very tall rectangle leaves the height practically unbounded, so the result tells
            // how tall the text grows once wrapped to the room's width. The width is then capped
            // at the room's, which leaves the height to decide the fit.
            need = fm.boundingRect(QRect(0, 0, room.width(), 100000), int(Qt::TextWordWrap), text).size();
            need.setWidth(std::min(need.width(), room.width()));
        } else {
            // Without the single-line flag, line breaks in the label count as separate lines in
            // the height.
            need = fm.size(0, text);
        }
    } else if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
        text = plainMnemonicText(b->text());
        if (text.isEmpty())
            return false;
        // An icon-only tool button paints no caption as long as it has an icon; without one it
        // goes on to be measured.
        if (auto *tb = qobject_cast<const QToolButton *>(w);
            tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly && !tb->icon().isNull())
            return false;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        // The room taken below holds icon and caption together, so the icon's width and a 4 px gap
        // are added to the need: a 16 px icon beside a 60 px caption needs 80 px.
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
        // The raw caption is measured with the mnemonic flag, so that the marks take no width; the
        // stripped copy above serves only for the empty test and the report.
        need = fm.size(Qt::TextShowMnemonic, b->text());
        need.rwidth() += extra;
    } else if (auto *e = qobject_cast<const QLineEdit *>(w)) {
        // What the box shows: its text (as echoed) or, empty, its placeholder.
        text = e->text().isEmpty() ? e->placeholderText() : e->displayText();
        if (text.isEmpty())
            return false;
        QStyleOptionFrame opt;
        opt.initFrom(e);
        // The style insets the contents by this line width, so a frameless box must pass 0 or it
        // would lose room to a frame it does not draw.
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
        // The edit field leaves out the arrow and frame but still holds the current item's icon,
        // which is why the icon's width is added to the need below.
        room = cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
        align = Qt::AlignLeft | Qt::AlignVCenter;
        need = fm.size(Qt::TextSingleLine, text);
        if (!opt.currentIcon.isNull())
            need.rwidth() += opt.iconSize.width() + 4;
    } else {
        return false;
    }
    out.text = text;
    out.owner = w;
    out.need = need;
    out.room = room.translated(at);
    // Clipping by parents affects only this area. A text can fit its room and still be partly
    // covered, which a caller sees by comparing the two.
    out.area = out.room & shown;
    // The rectangle has the full needed size, so it reaches beyond the room when the text does not
    // fit. The layout direction mirrors left and right alignment.
    out.rect = QStyle::alignedRect(w->layoutDirection(), align, need, room).translated(at);
    // Only the height gets the slack: in a room 15 px high a line of 17 px passes and one of 18 px
    // fails, while one pixel too much in width already fails.
    out.fits = need.width() <= room.width() && need.height() <= room.height() + kSlack;
    return true;
}

void measureTabTexts(const QTabBar *bar, const QWidget *top, std::vector<MeasuredText> &out)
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
        // On a side tab the text's length runs vertically, so need is swapped to match: a caption
        // of 80 by 16 becomes 16 by 80. In a tab of 24 by 100 the room is 24 by 96, and it fits.
        if (turned)
            need.transpose();
        const QRect room = turned ? tab.adjusted(0, 2, 0, -2) : tab.adjusted(2, 0, -2, 0);
        MeasuredText t;
        t.text = text;
        t.owner = bar;
        t.need = need;
        t.room = room.translated(at);
        t.area = t.room & shown;
        t.rect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, need, room).translated(at);
        // The slack belongs to the direction across the line, which is the width on a turned tab
        // and the height on an upright one.
        t.fits = turned ? need.height() <= room.height() && need.width() <= room.width() + kSlack
                        : need.width() <= room.width() && need.height() <= room.height() + kSlack;
        t.elided = !t.fits && bar->elideMode() != Qt::ElideNone;
        out.push_back(t);
    }
}

void measureItemTexts(const QAbstractItemView *view, const QWidget *top, std::vector<MeasuredText> &out)
{
    // visualRect answers in viewport coordinates, so the viewport, not the view, is the origin and
    // the clip for the cells.
    const QWidget *port = view->viewport();
    QRect shown;
    if (!view->model() || !visibleRect(port, top, shown))
        return;
    const QAbstractItemModel *model = view->model();
    const QPoint at = port->mapTo(top, QPoint(0, 0));
    const int textMargin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const auto measureOne = [&](const QModelIndex &index) {
        // Columns scrolled out sideways are dropped here, since the row walk below offers every
        // column of a row.
        const QRect cell = view->visualRect(index);
        if (!cell.intersects(port->rect()))
            return;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return;
        QStyleOptionViewItem opt;
        opt.initFrom(port);
        opt.widget = view;
        opt.rect = cell;
        opt.text = text;
        // The style lays out only the parts announced in the features. The check box and icon
        // flags make it move and narrow the text's rectangle, so leaving them out would overstate
        // the room.
        opt.features |= QStyleOptionViewItem::HasDisplay;
        const QVariant font = index.data(Qt::FontRole);
        opt.font = font.isValid() ? qvariant_cast<QFont>(font) : view->font();
        opt.fontMetrics = QFontMetrics(opt.font);
        if (index.data(Qt::CheckStateRole).isValid())
            opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        if (index.data(Qt::DecorationRole).isValid()) {
            opt.features |= QStyleOptionViewItem::HasDecoration;
            const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
            opt.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(icon, icon);
        }
        const QVariant align = index.data(Qt::TextAlignmentRole);
        opt.displayAlignment = align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
        opt.textElideMode = view->textElideMode();
        const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        QSize need = opt.fontMetrics.size(0, text);
        // The style's text rectangle still includes a margin on both sides of the letters, so it
        // comes off twice before the comparison.
        const QRect inner = room.adjusted(textMargin, 0, -textMargin, 0);
        MeasuredText t;
        t.text = text;
        t.owner = view;
        t.need = need;
        t.room = inner.translated(at);
        t.area = t.room & shown;
        t.rect = QStyle::alignedRect(view->layoutDirection(), opt.displayAlignment, need, inner).translated(at);
        t.fits = need.width() <= inner.width() && need.height() <= inner.height() + kSlack;
        t.elided = !t.fits && opt.textElideMode != Qt::ElideNone;
        out.push_back(t);
    };
    // The rows from the first shown down to the last shown, at most a screenful of them.
    constexpr int kMostRows = 200;
    // The cell under the top left corner gives the first row on screen, in whichever column lies
    // there. With no cell at that point the walk starts from the first row under the root, and an
    // empty model ends it at once.
    QModelIndex row = view->indexAt(QPoint(1, 1));
    if (!row.isValid())
        row = model->index(0, 0, view->rootIndex());
    const auto *tree = qobject_cast<const QTreeView *>(view);
    for (int n = 0; row.isValid() && n < kMostRows; ++n) {
        const QRect r = view->visualRect(row);
        if (r.top() > port->height())
            break;
        for (int c = 0; c < model->columnCount(row.parent()); ++c)
            measureOne(row.siblingAtColumn(c));
        // A tree goes to the next row as displayed, into expanded branches and out again; other
        // views step to the next sibling under the same parent. An invalid index after the last
        // row ends the loop.
        row = tree ? tree->indexBelow(row) : model->index(row.row() + 1, 0, row.parent());
    }
}

// Takes a plain widget and adds nothing if it is not a header, so callers need not cast first.
void measureHeaderTexts(const QWidget *w, const QWidget *top, std::vector<MeasuredText> &out)
{
    const auto *header = qobject_cast<const QHeaderView *>(w);
    QRect shown;
    if (!header || !header->model() || !visibleRect(header, top, shown))
        return;
    const QPoint at = header->mapTo(top, QPoint(0, 0));
    const QFontMetrics fm(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const bool across = header->orientation() == Qt::Horizontal;
    for (int v = 0; v < header->count(); ++v) {
        // The loop runs over visual positions, while the model, sizes and hidden state go by
        // logical index; the two differ once sections have been moved.
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical))
            continue;
        const QString text = header->model()->headerData(logical, header->orientation()).toString();
        if (text.isEmpty())
            continue;
        const int pos = header->sectionViewportPosition(logical), size = header->sectionSize(logical);
        const QRect section = across ? QRect(pos, 0, size, header->height()) : QRect(0, pos, header->width(), size);
        if (!section.intersects(header->rect()))
            continue;
        QRect room = section.adjusted(margin, 0, -margin, 0);
        // The sorted section also gives up the arrow's width and one more margin. With a margin of
        // 4 and an arrow of 12, a section of 100 px leaves 92 px, then 76 px.
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
            room.setRight(room.right() - header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) - margin);
        const QSize need = fm.size(0, text);
        const QVariant align = header->model()->headerData(logical, header->orientation(), Qt::TextAlignmentRole);
        MeasuredText t;
        t.text = text;
        t.owner = header;
        t.need = need;
        t.room = room.translated(at);
        t.area = t.room & shown;
        t.rect = QStyle::alignedRect(header->layoutDirection(),
                                     align.isValid() ? Qt::Alignment(align.toInt()) : header->defaultAlignment(), need, room)
                     .translated(at);
        t.fits = need.width() <= room.width() && need.height() <= room.height() + kSlack;
        t.elided = !t.fits && header->textElideMode() != Qt::ElideNone;
        out.push_back(t);
    }
}

void measureMenuTexts(const QMenu *menu, const QWidget *top, std::vector<MeasuredText> &out)
{
    QRect shown;
    if (!visibleRect(menu, top, shown))
        return;
    const QPoint at = menu->mapTo(top, QPoint(0, 0));
    const QFontMetrics fm(menu->font());
    const int hMargin = menu->style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu);
    for (QAction *a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        const QString full = plainMnemonicText(a->text());
        // A tab character separates the caption from its shortcut, so "Open\tCtrl+O" is measured
        // as "Open".
        const QString text = full.section(QLatin1Char('\t'), 0, 0);
        if (text.isEmpty())
            continue;
        const QRect item = menu->actionGeometry(a);
        if (item.isEmpty())
            continue;
        // The text sits after the column of check marks and icons, a box as tall as its line.
        const int column = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu) + 4;
        const QRect room = item.adjusted(hMargin + column, 0, -hMargin, 0);
        const QSize need = fm.size(Qt::TextSingleLine, text);
        MeasuredText t;
        t.text = text;
        t.owner = menu;
        t.need = need;
        t.room = room.translated(at);
        t.area = t.room & shown;
        // The rectangle's width is capped at the room, so it does not run past the item's side;
        // `need` keeps the full width, and the fit is still judged by that.
        t.rect = QStyle::alignedRect(menu->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                     QSize(std::min(need.width(), room.width()), need.height()), room)
                     .translated(at);
        t.fits = need.width() <= room.width() && need.height() <= room.height() + kSlack;
        out.push_back(t);
    }
}

// Handles group boxes with a title and status bars with a current message, adding at most one
// entry; any other widget adds nothing.
void measureFrameTexts(const QWidget *w, const QWidget *top, std::vector<MeasuredText> &out)
{
    QRect shown;
    if (!visibleRect(w, top, shown))
        return;
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    const QFontMetrics fm(w->font());
    QString text;
    QRect room;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    if (auto *g = qobject_cast<const QGroupBox *>(w)) {
        text = plainMnemonicText(g->title());
        if (text.isEmpty())
            return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // The style places the title beside the check box only when told there is one, so a
        // checkable box must announce it to get the right label rectangle.
        if (g->isCheckable())
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        opt.textAlignment = g->alignment();
        room = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        // The title's own alignment supplies the horizontal side, and vertical centring is added
        // for placing the text within the label rectangle.
        align = g->alignment() | Qt::AlignVCenter;
    } else if (auto *s = qobject_cast<const QStatusBar *>(w)) {
        text = s->currentMessage();
        if (text.isEmpty())
            return;
        room = s->rect().adjusted(6, 0, -6, 0);
    } else {
        return;
    }
    const QSize need = fm.size(Qt::TextSingleLine, text);
    MeasuredText t;
    t.text = text;
    t.owner = w;
    t.need = need;
    t.room = room.translated(at);
    t.area = t.room & shown;
    t.rect = QStyle::alignedRect(w->layoutDirection(), align, need, room).translated(at);
    t.fits = need.width() <= room.width() && need.height() <= room.height() + kSlack;
    out.push_back(t);
}

} // namespace vt::audit
