/*
 * Dresses composite pages in the theme's colours in one of two ways. ApplyPageStyle puts one sheet
 * on the page and lets it cascade, while ApplyHostPageStyle clears the page's sheet and walks down
 * the widget tree, sharing out sheet and palette fills part by part. Both take their rules from
 * PageSheet, so the two kinds of page look alike.
 */
#include "side/Sideform.h"


#include <algorithm>

#include <QPalette>
#include <QWidget>

namespace side {

TPageColours PageColours(const TThemeColors &t)
{
    return {t.form_color, t.splitter_color, t.label_bt, t.chart_panel_color};
}

namespace {

QString PageSheet(const QString &formClass, const TPageColours &c, const QString &extra)
{
    // extra is joined on after arg() has run, so a %1 inside it stays as written.
    return QStringLiteral("%1{background:%2;} QTabWidget, QTabWidget::pane{background:%2;}"
                          "QTabWidget::pane{border:1px solid %3;}"
                          "QTabBar::tab{background:%2;color:%4;padding:4px 10px;border:1px solid %3;}"
                          "QTabBar::tab:selected{background:%3;}"
                          "QLabel{color:%4;background:%2;}"
                          "QPushButton#Btn_Form_Close{color:%4;border:none;}")
               .arg(formClass, c.form.name(), c.line.name(), c.label.name()) +
           extra;
}

void FillFromPalette(QWidget *w, const QColor &background, const QColor &text)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, background);
    // An invalid colour leaves the widget's text colour as it was; the page and the holders pass
    // one.
    if (text.isValid())
        pal.setColor(QPalette::WindowText, text);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

bool HoldsHost(const QWidget *w, const std::vector<QWidget *> &hosts)
{
    // Null entries are skipped, and w itself is compared too because isAncestorOf is false for the
    // widget itself.
    for (const QWidget *h : hosts)
        if (h && (h == w || w->isAncestorOf(h)))
            return true;
    return false;
}

// Sets the sheet on every part below w that holds no host, and dresses the rest from palettes.
void StyleParts(QWidget *w, const QString &sheet, const std::vector<QWidget *> &hosts, const THostColours &colours)
{
    for (QObject *o : w->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        if (!child || child->isWindow())
            continue;
        // The walk stops at a host: its own sheet is cleared, but the view inside it is left to
        // dress itself.
        if (std::find(hosts.begin(), hosts.end(), child) != hosts.end()) {
            child->setStyleSheet(QString());
            FillFromPalette(child, colours.hosts, colours.hostText);
        } else if (HoldsHost(child, hosts)) {
            // A sheet left here would cascade into the hosts below, so it goes before the walk
            // descends.
            child->setStyleSheet(QString());
            FillFromPalette(child, colours.holders, QColor());
            StyleParts(child, sheet, hosts, colours);
        } else {
            // No descent needed: the sheet reaches everything below this child.
            child->setStyleSheet(sheet);
        }
    }
}

} // namespace

void ApplyHostPageStyle(QWidget *page, const QString &formClass, const TPageColours &c, const QString &extra,
                        const std::vector<QWidget *> &hosts, const THostColours &colours)
{
    page->setStyleSheet(QString());
    FillFromPalette(page, c.form, QColor());
    StyleParts(page, PageSheet(formClass, c, extra), hosts, colours);
}

void ApplyPageStyle(QWidget *page, const QString &formClass, const TPageColours &c, const QString &extra,
                    std::initializer_list<QWidget *> styled)
{
    page->setStyleSheet(PageSheet(formClass, c, extra));
    page->setAttribute(Qt::WA_StyledBackground);
    for (QWidget *w : styled)
        w->setAttribute(Qt::WA_StyledBackground);
}

} // namespace side
