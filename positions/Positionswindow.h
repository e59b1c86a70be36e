#pragma once
// What the position windows share: the context, registration on the first show and on close,
// the skinned panels with frame lines on chosen sides, and the title strip (help glyph, fixed
// caption, date caption) that each small window carries at its top.
#include "positions/Positionscontext.h"
#include "shell/ShellView.h"

#include <QFont>
#include <QWidget>

#include <vector>

class QLabel;
class TChart;
class QPushButton;

// A panel filled in one colour with 1-pixel frame lines on the chosen sides.
class TSkinPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSkinPanel(const char *name, QWidget *parent, Qt::Edges frameSides = {});
    void SetColors(const QColor &fill, const QColor &frame);
    Qt::Edges frameSides;
    QColor fillColor, frameColor;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The 20-pixel strip at a small window's top. It keeps its caption whole at every width it is
// given (FitTopStrip), whatever text the window writes into its labels.
struct TTopStrip {
    TSkinPanel *Panel_Top = nullptr;
    QPushButton *GPButton_help = nullptr;
    QLabel *Label_Top_1 = nullptr;
    QLabel *Label_Top_2 = nullptr;
};
TTopStrip MakeTopStrip(QWidget *parent, Qt::Edges frameSides, const QString &caption, int captionWidth, int dateWidth);
// How a strip too narrow for its design shares its room (the width left beside the buttons a
// window adds at its right): the caption reads whole first. The date caption gives up the blank
// part of its design width, then the help glyph (it does nothing) makes way, and as the last resort
// the date leaves the strip (the caption's tooltip then tells it).
struct TTopStripFit {
    bool help = true;  // the help glyph and its gap are shown
    bool date = true;  // the date caption is shown
    int dateWidth = 0; // its width while shown
};
TTopStripFit FitTopStrip(int room, int helpWidth, int captionNeed, int dateNeed, int dateDesign);

// Fill and frame of the strip, fonts of its two captions, glyph and frame of the help button.
void ColorTopStrip(const TTopStrip &strip, const TThemeColors &t, const QColor &captionColor);

// Colours of a chart's bottom axis from the theme (line and ticks, labels, grid).
void ColorBottomAxis(TChart *chart, const TThemeColors &t);

// The canvas an after-draw overlay writes on, its font set to 宋体 9; null while the chart is
// hidden or no dates are loaded (the overlay then writes nothing).
class TCanvas;
TCanvas *OverlayCanvas(TChart *chart, int dateCount);
// The font of those overlays, for measuring before a paint.
QFont OverlayFont();
// A text an overlay writes at (x, y) in the strip that ends at stripRight (the names, totals and
// values beside a plot): the strip is its room, so one that runs into the plot reads as cut to
// the text check. A text that would cover one written before it is left out (false).
bool StripText(TCanvas *c, int x, int y, const QString &text, int stripRight);
// The narrowest strip, at least `least` wide, that holds every text written at x with a gap of
// a few pixels before the plot.
int StripWidth(int x, const std::vector<QString> &texts, int least);
// The height of an overlay text's room: a line of the font with a pixel to spare each way.
int OverlayLineHeight(const QFont &font);
// A text an overlay aligns (flags) in its room, one line high at the room's top.
void RoomText(TCanvas *c, const QRect &room, int flags, const QString &text);

// The windows loaded by their hosts: the host writes Code and calls LoadData (through
// ShellView: SetViewCode, then StartViewWorkers); the first show and the theme broadcast call
// ApplyTheme.
class TPositionsWindow : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TPositionsWindow(const TPositionsContext &context, QWidget *parent = nullptr);

    std::string Code = "rb"; // the code the host asked for
    // The window has been registered in OpenForms and coloured by its first show.
    bool Shown = false;

    virtual void LoadData() {}

    void SetViewCode(const std::string &code) override { Code = code; }
    std::string ViewCode() const override { return Code; }
    void StartViewWorkers() override { LoadData(); }

protected:
    // First show: listed in OpenForms and coloured; later shows do nothing.
    void showEvent(QShowEvent *e) override;
    // Registers the window in OpenForms when it is not listed yet.
    void RegisterOpen();
    // The form's own background in form_color.
    void FillForm();
    // Leaves OpenForms and the shown registry (by caption) and frees the window when closed.
    void closeEvent(QCloseEvent *e) override;
    // Extra close steps of a window, before it is unregistered.
    virtual void FormClose() {}
    const TThemeColors &Theme() const { return ctx_.Theme(); }
    // The strip's "?" has no article: it says so in the viewer's one line rather than nothing.
    void AnswerHelp(QPushButton *help);

    TPositionsContext ctx_;
};
