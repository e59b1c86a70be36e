#include "app/TourAudit.h"

#include "app/audit/Audit.h"
#include "settings/Theme.h"
#include "shell/Main.h"

#include <QApplication>

namespace vt {

namespace {

std::vector<QRgb> rgbs(const std::vector<QColor> &colours)
{
    std::vector<QRgb> out;
    for (const QColor &c : colours)
        out.push_back(c.rgb());
    return out;
}

} // namespace

void startAuditWatch() { (void)audit::WindowWatch::instance(); }

QJsonObject auditAnswer(const QString &stepLabel)
{
    audit::Options options;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TForm1 *>(w)) {
            options.theme.current = rgbs(ThemeColourValues(form->ThemeColors));
            if (const TThemeColors *before = PreviousThemeColors())
                options.theme.previous = rgbs(ThemeColourValues(*before));
            break;
        }
    QJsonObject o = audit::reportJson(audit::runAudit(options));
    if (!stepLabel.isEmpty())
        o["step"] = stepLabel;
    return o;
}

} // namespace vt
