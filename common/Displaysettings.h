#pragma once
// Display settings and signal pictures of the main window: the side panel's host width and
// click mode, the picture numbers of the signal marks, and the signal pictures themselves.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TDisplaySettings {
    // The side panel TFrm_Side, created and docked into Panel_Size by the first LoadLayoutSettings.
    QPointer<QWidget> SidePanelForm;
    // "1": a single click in the side panel's grids switches the contract; "0": a double click.
    std::string DblClickSetting;
    // Picture numbers (0 to 14, as text) of the long-signal and short-signal marks.
    std::string LongMarkIcon;
    std::string ShortMarkIcon;
    // "handup", "handdown", "arrowup", "arrowdown" -> picture (a null image when its file failed).
    std::map<std::string, QImage> ArrowPictures;
    // The 15 signal-mark pictures of 16 x 16 pixels, numbered 0 to 14.
    std::vector<QImage> ImgList_Ico = MakeSignalIconList();
    // Screen pixels per logical inch / 96; 0 until the sign-in stores it.
    double ScreenScale = 0;

    static std::vector<QImage> MakeSignalIconList();
};

// Base width of the side panel for a "qyb_size" width class: "0" 229, "1" 196, "2" 123, else 229.
int SidePanelBaseWidth(std::string_view widthClass);

// Sizes panelSize from config2 [set_qyb_mx] qyb_size times ScreenScale (truncated), reads
// config2 [main_win] dblclick_click into DblClickSetting, creates the side panel through
// createSidePanel on first use, docks it into panelSize filling it, and shows it.
void LoadLayoutSettings(TDisplaySettings &settings, QWidget *panelSize, const std::function<QWidget *()> &createSidePanel);

// Writes set_icon.ini into the settings folder (made when missing) with both picture numbers 0
// when no such file exists. Throws std::runtime_error, naming the file and why, when it cannot.
void CreateIconSettings();
// set_icon [Set_ICON] js_icon_d / js_icon_k into LongMarkIcon / ShortMarkIcon, "0" when empty.
void LoadIconSettings(TDisplaySettings &settings);

// Picture number n of ImgList_Ico for a series' point style; a null image outside 0..14
// (SetSeriesIcon: the K-line windows give it to their long and short mark series).
QImage SetSeriesIcon(const TDisplaySettings &settings, int n);

// Loads "img/icon/handup2.png" and the three others below folder (the working folder when
// empty) into ArrowPictures, in the order arrowdown, arrowup, handdown, handup. A picture
// that fails to load leaves its entry null and throws std::runtime_error; those before it stay.
void LoadArrowIcons(TDisplaySettings &settings, const QString &folder = QString());
