#pragma once
// What the side subsystem's composite pages (the pop-up, the hot-topics page, the page
// combinations) share: the colours and style sheets they dress in.
#include "shell/ThemeColors.h"

#include <QColor>
#include <QString>

#include <initializer_list>
#include <vector>

class QWidget;

namespace side {

// The colours every composite page (the pop-up, the hot-topics page, the page combinations)
// dresses in, read once from the theme.
struct TPageColours {
    QColor form, line, label, panel;
};
TPageColours PageColours(const TThemeColors &t);
// Styles a composite page: its own background (formClass), the tab widgets and their tabs, the
// labels and the close button in the page colours, then the page's own rules (extra, which win
// over the shared ones); every widget of styled fills its background from its style.
void ApplyPageStyle(QWidget *page, const QString &formClass, const TPageColours &c, const QString &extra,
                    std::initializer_list<QWidget *> styled = {});
// The same for a page that hosts views in the panels of hosts: a style sheet reaches every widget
// below the one it is set on, and each widget under a sheet keeps a cache of its rules (about 7 KB;
// a page of hosted charts has a thousand widgets). So the sheet is set only on the page's own parts
// that hold no host; the page (in the form colour), the parts holding hosts (holders) and the hosts
// fill their backgrounds from their palettes, a host's own text (a caption) in hostText. A hosted
// view dresses itself, as it does on a page of its own.
struct THostColours {
    QColor holders, hosts, hostText;
};
void ApplyHostPageStyle(QWidget *page, const QString &formClass, const TPageColours &c, const QString &extra,
                        const std::vector<QWidget *> &hosts, const THostColours &colours);

} // namespace side
