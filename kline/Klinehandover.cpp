#include "kline/Klinehandover.h"

#include "common/Commfun.h"

#include <QPushButton>

void HandOverKlinePass(TWorkerThread &t, TKlineCore &core, TDivergenceChart &divergence, TKlinePassPtr pass,
                       const TKlineStepTags &tags)
{
    try {
        t.Synchronize([&core, pass] {
            if (pass)
                core.SetPass(pass);
            core.DrawSeries();
        });
    } catch (...) {
        WriteErrorLog(tags.draw);
    }
    try {
        t.Synchronize([&core] { core.AdaptChart(); });
    } catch (...) {
        WriteErrorLog(tags.adapt);
    }
    try {
        // The divergence chart keeps the pass for its own buttons.
        t.Synchronize([&core, &divergence] { divergence.DrawBlt(core.Pass()); });
    } catch (...) {
        WriteErrorLog(tags.divergence);
    }
}

namespace kline {

QWidget *MakePanel(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setAutoFillBackground(true);
    return w;
}

void SetTextColour(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

void SetFill(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

void StyleStripButtons(QWidget &window, const TThemeColors &t)
{
    const QString rule = QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 2px 6px; }"
                                        "QPushButton:checked { color: %2; background: %1; }"
                                        "QPushButton:hover:!checked { border: 1px solid %3; }")
                             .arg(t.label_bt.name(), t.form_color.name(), t.chart_grid_color.name());
    for (QPushButton *b : window.findChildren<QPushButton *>()) {
        const QObject *parent = b->parent();
        if (!parent || (parent->objectName() != QLatin1String("Panel_Title") &&
                        !parent->objectName().startsWith(QLatin1String("Panel_"))))
            continue; // the buttons of embedded parts colour themselves
        SetTextColour(b, t.label_bt);
        b->setStyleSheet(rule);
    }
}

} // namespace kline
