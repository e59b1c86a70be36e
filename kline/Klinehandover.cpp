#include "kline/Klinehandover.h"

#include "common/Commfun.h"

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

} // namespace kline
