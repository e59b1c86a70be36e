/*
 * Builds a hosted view on the first call and keeps it in a QPointer; later calls only hand it a
 * new code, if the spec allows. Names, code and bar count are written first, then the view is
 * docked in its panel and shown, with any load just before or after show(). A destroyed view reads
 * as null, so the next call builds afresh.
 */
#include "side/Viewhost.h"

#include "shell/ShellView.h"
#include "shell/ViewFactory.h"
#include "widgets/DockLayout.h"

void PrepareHostPanel(QWidget *panel)
{
    if (panel && !panel->layout())
        new vt::DockLayout(panel);
}

QWidget *THostedView::Host(const THostSpec &spec, QWidget *panel, const std::string *code,
                           const std::function<void(QWidget *)> &setUp)
{
    if (view_) {
        if (spec.retarget && code)
            if (auto *sv = dynamic_cast<ShellView *>(view_.data()))
                sv->RetargetView(*code);
        return view_;
    }
    QWidget *w = vt::createView(QString::fromLatin1(spec.className));
    if (!w)
        return nullptr;
    view_ = w;
    if (setUp)
        setUp(w);
    const QString name = QString::fromLatin1(spec.instanceName);
    auto *sv = dynamic_cast<ShellView *>(w);
    if (sv && spec.writeName)
        sv->SetInstanceName(spec.instanceName);
    w->setWindowTitle(name);
    w->setObjectName(name);
    if (sv && code)
        sv->SetViewCode(*code);
    if (sv && spec.bars > 0)
        sv->SetInitialBarCount(spec.bars);
    PrepareHostPanel(panel);
    w->setParent(panel, Qt::Widget);
    w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    w->setGeometry(0, 0, panel->width(), panel->height());
    panel->layout()->addWidget(w);
    if (sv && spec.hideRightPanel)
        sv->SetRightPanelVisible(false);
    if (sv && spec.load == THostLoad::BeforeShow)
        sv->StartViewWorkers(); // a view without a worker loads here (LoadData)
    w->show();
    if (sv && spec.load == THostLoad::AfterShow)
        sv->LoadViews();
    return w;
}

void THostedView::Close()
{
    if (view_)
        view_->close();
    // close() may delete the view later; clearing makes created() false at once.
    view_.clear();
}
