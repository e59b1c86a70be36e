#include "kline/Klinedialogs.h"

#include "settings/Seticon.h"
#include "settings/Setzbz.h"
#include "shell/ViewFactory.h"

namespace kline {
namespace {

// The view the factory makes for a class name, as that class; null (and nothing left over) when
// the factory has none or makes another class under the name.
template <class T>
T *MakeView(const char *className)
{
    QWidget *w = vt::createView(QString::fromLatin1(className));
    T *view = qobject_cast<T *>(w);
    if (!view)
        delete w;
    return view;
}

} // namespace

TFrm_ZBZ *OpenGroupManager(QWidget *window, TGroupFileOf of, const QString &path)
{
    auto *manager = MakeView<TFrm_ZBZ>("TFrm_ZBZ");
    if (!manager)
        return nullptr;
    if (of == TGroupFileOf::Sectors) {
        manager->SetOwnerChartBK(window);
        manager->SetFileStem(QStringLiteral("zhibiao_bk"));
    } else {
        manager->SetOwnerChart(window);
        manager->SetFileStem(QStringLiteral("zhibiao"));
    }
    manager->SetGroupFile(path);
    manager->show();
    return manager;
}

TFrm_SetIcon *NewSignalIconDialog(QWidget *window)
{
    auto *dialog = MakeView<TFrm_SetIcon>("TFrm_SetIcon");
    if (dialog)
        dialog->SetOwnerChart(window);
    return dialog;
}

} // namespace kline
