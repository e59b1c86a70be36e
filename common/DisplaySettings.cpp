/*
 * Fills a TDisplaySettings from the ini files and picture files, and docks the side panel into its
 * host. ScreenScale has to be stored before LoadLayoutSettings runs, because the host's width is
 * multiplied by it and the initial 0 would give a width of 0. CreateIconSettings puts the default
 * file in place for LoadIconSettings, whose texts name pictures that SetSeriesIcon fetches by
 * number. Missing files or folders that cannot be made or loaded end in exceptions, while empty
 * ini values fall back to defaults.
 */
#include "common/Displaysettings.h"

#include "common/Commfun.h"
#include "platform/AppPaths.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QPainter>
#include <QPolygon>
#include <QVBoxLayout>
#include <stdexcept>

int SidePanelBaseWidth(std::string_view widthClass)
{
    if (widthClass == "1")
        return 196;
    if (widthClass == "2")
        return 123;
    return 229;
}

void LoadLayoutSettings(TDisplaySettings &settings, QWidget *panelSize, const std::function<QWidget *()> &createSidePanel)
{
    if (panelSize) {
        // For example, class "2" at a ScreenScale of 1.25 gives 123 * 1.25 = 153.75, so the host
        // becomes 153 pixels wide.
        const int base = SidePanelBaseWidth(ReadIniString("config2", "set_qyb_mx", "qyb_size"));
        // Truncated toward zero, as the sizes of every scaled control are.
        const int width = int(base * settings.ScreenScale);
        panelSize->setFixedWidth(width);
    }
    // Any reading other than "1", an empty one included, is stored as "0", so the setting holds
    // one of just two texts.
    settings.DblClickSetting = ReadIniString("config2", "main_win", "dblclick_click") == "1" ? "1" : "0";
    // SidePanelForm is a QPointer and turns null when the panel is destroyed, so a later call
    // builds and docks a new one. If createSidePanel returns null, nothing is stored and the next
    // call tries again.
    if (!settings.SidePanelForm && createSidePanel && panelSize) {
        QWidget *side = createSidePanel();
        if (side) {
            settings.SidePanelForm = side;
            // A layout left from an earlier panel is reused, since a widget can hold only one.
            if (!panelSize->layout()) {
                auto *layout = new QVBoxLayout(panelSize);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
            }
            // Changing the parent hides the widget, which is why show() has to follow once the
            // panel is docked.
            side->setParent(panelSize, Qt::Widget);
            side->setGeometry(0, 0, panelSize->width(), panelSize->height());
            panelSize->layout()->addWidget(side);
        }
    }
    // Runs on every call, not just the first, so a panel hidden in the meantime is shown again.
    if (settings.SidePanelForm)
        settings.SidePanelForm->show();
}

void CreateIconSettings()
{
    // In the settings folder, where LoadIconSettings and the icon dialog read and write the file,
    // made when missing as every settings write makes it: below the working folder the defaults
    // were never read, and a working folder without "cfg" failed every sign-in's step.
    const QString folder = vt::settingsFolder();
    const QString path = folder + QStringLiteral("set_icon.ini");
    // An existing file is left untouched, so picture numbers already chosen survive.
    if (QFile::exists(path))
        return;
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("cannot make the settings folder %1").arg(folder).toStdString());
    const vt::SaveResult saved = vt::saveFileReplacing(path, "[Set_ICON]\r\njs_icon_d=0\r\njs_icon_k=0\r\n");
    if (!saved.ok())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(path, vt::saveErrorText(saved.error)).toStdString());
}

void LoadIconSettings(TDisplaySettings &settings)
{
    // The text is stored as read, with no check that it is a number from 0 to 14. The range is
    // checked only in SetSeriesIcon.
    settings.LongMarkIcon = ReadIniString("set_icon", "Set_ICON", "js_icon_d");
    if (settings.LongMarkIcon.empty())
        settings.LongMarkIcon = "0";
    settings.ShortMarkIcon = ReadIniString("set_icon", "Set_ICON", "js_icon_k");
    if (settings.ShortMarkIcon.empty())
        settings.ShortMarkIcon = "0";
}

QImage SetSeriesIcon(const TDisplaySettings &settings, int n)
{
    // The size is cast to int so that a negative n compares as negative instead of turning into a
    // huge unsigned number.
    if (n < 0 || n >= int(settings.ImgList_Ico.size()))
        return QImage();
    return settings.ImgList_Ico[size_t(n)];
}

void LoadArrowIcons(TDisplaySettings &settings, const QString &folder)
{
    static const char *const names[][2] = {
        {"arrowdown", "img/icon/arrowdown.png"},
        {"arrowup", "img/icon/arrowup.png"},
        {"handdown", "img/icon/handdown2.png"},
        {"handup", "img/icon/handup2.png"},
    };
    const QString base = folder.isEmpty() ? QDir::currentPath() : folder;
    for (const auto &entry : names) {
        // The entry is made and emptied before loading, so a failure leaves a null picture and not
        // one from an earlier call. If handdown fails, arrowdown and arrowup are already loaded
        // and handup is not touched.
        QImage &picture = settings.ArrowPictures[entry[0]];
        picture = QImage();
        if (!picture.load(base + QLatin1Char('/') + QLatin1String(entry[1]), "PNG"))
            throw std::runtime_error(std::string("cannot load ") + entry[1]);
    }
}

// Serves as the initial value of ImgList_Ico, so a newly built TDisplaySettings has its pictures
// before any file is read.
std::vector<QImage> TDisplaySettings::MakeSignalIconList()
{
    // Fifteen simple marks: five shapes in red, green and blue. Drawn on images, so no GUI
    // connection is needed to build them.
    static const QColor colours[3] = {QColor(230, 40, 40), QColor(20, 160, 60), QColor(40, 90, 220)};
    std::vector<QImage> list;
    list.reserve(15);
    for (int i = 0; i < 15; ++i) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels. Without this fill the area around the shape would
        // show garbage.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The quotient picks the colour and the remainder the shape: number 7 gives 7 / 5 = 1,
        // green, and 7 % 5 = 2, the circle. Reordering either would change the picture behind
        // numbers already saved in set_icon.ini.
        p.setBrush(colours[i / 5]);
        switch (i % 5) {
        case 0: p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 14), QPoint(1, 14)})); break;
        case 1: p.drawPolygon(QPolygon({QPoint(1, 2), QPoint(15, 2), QPoint(8, 15)})); break;
        case 2: p.drawEllipse(QRect(2, 2, 12, 12)); break;
        case 3: p.drawRect(QRect(3, 3, 10, 10)); break;
        default: p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 8), QPoint(8, 15), QPoint(1, 8)})); break;
        }
        p.end();
        list.push_back(image);
    }
    return list;
}
