/*
 * Turns the words of an audit request into options, runs the audit and returns its report as JSON.
 * The words give the step label and the window stacking; the main window, if there is one, gives
 * the theme colours and the open views. Without a main window the audit still runs, with just the
 * stacking filled in.
 */
#include "app/TourAudit.h"

#include "app/audit/Audit.h"
#include "settings/Theme.h"
#include "shell/Main.h"

#include <QApplication>
#include <QStringList>

namespace vt {

namespace {

// rgb() leaves out the alpha, so a half-transparent red becomes the same opaque value as a solid
// one.
std::vector<QRgb> rgbs(const std::vector<QColor> &colours)
{
    std::vector<QRgb> out;
    for (const QColor &c : colours)
        out.push_back(c.rgb());
    return out;
}

// The colours the theme gives its surfaces, on which a window's strips and panels stand.
std::vector<QRgb> groundsOf(const TThemeColors &t)
{
    std::vector<QRgb> out;
    for (const QColor &c :
         {t.window_color, t.panel_color, t.form_color, t.main_panel_title_color, t.main_panel_tool_bg_color,
          t.main_panel_footer_bg_color, t.panel_title_color, t.panel_title_btn_bg_color, t.panel_tool_bg_color,
          t.page_normal_color, t.tableview_content_bg_color, t.tableview_content_bg_odd_color,
          t.tableview_header_bg_color, t.chart_bg_color, t.chart_panel_color, t.chart_toolbg_color})
        if (c.isValid())
            out.push_back(c.rgb());
    return out;
}

} // namespace

void startAuditWatch()
{
    (void)audit::WindowWatch::instance();
}

QJsonObject auditAnswer(const QStringList &words)
{
    audit::Options options;
    QStringList label;
    for (const QString &word : words) {
        // "stack=0x1a00003,0x1c00007": the native windows as the window manager stacks them, bottom first.
        if (!word.startsWith(QLatin1String("stack="))) {
            label << word;
            continue;
        }
        for (const QString &id : word.mid(6).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            // The prefix is cut off before the base 16 parse: "0x1a00003" and "27262979" give the
            // same id.
            const unsigned long long n = id.startsWith(QLatin1String("0x")) ? id.mid(2).toULongLong(&ok, 16)
                                                                            : id.toULongLong(&ok);
            // An id that does not parse is skipped, and the others keep their order.
            if (ok)
                options.stacking.push_back(n);
        }
    }
    const QString stepLabel = label.join(QLatin1Char(' '));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TForm1 *>(w)) {
            options.mainWindow = form;
            options.theme.current = rgbs(ThemeColourValues(form->ThemeColors));
            options.theme.grounds = groundsOf(form->ThemeColors);
            for (QWidget *view : form->OpenForms.Forms())
                options.themed.push_back(view);
            options.judgeWholeWindows = true;
            // Null when there is no earlier theme to compare with; the previous colours then stay
            // as Options sets them.
            if (const TThemeColors *before = PreviousThemeColors())
                options.theme.previous = rgbs(ThemeColourValues(*before));
            // The first TForm1 found supplies all of this.
            break;
        }
    QJsonObject o = audit::reportJson(audit::runAudit(options));
    if (!stepLabel.isEmpty())
        o["step"] = stepLabel;
    return o;
}

} // namespace vt
