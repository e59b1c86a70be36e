#pragma once
// Where each text of a paint went: the chart layer and the grid kit report every text they draw
// here, so a check can tell a text drawn over another, outside its room, cut, or too faint. The
// chart layer also reports the pixels each plotted series covers, so a check can tell a text
// printed over a line, bar or candle. Recording is off unless a check switches it on; the cost
// when off is one flag test per text. GUI thread only.

#include <QColor>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QImage;
class QPainter;
class QWidget;

namespace vt {

// What a recorded text is to the reader: a legend names a plotted line in that line's colour and
// needs the contrast of a line, a text the contrast of a text.
enum class DrawnRole { Text, Legend };

struct DrawnText {
    QString text;
    QRect rect;                     // the whole text, in its owner's coordinates, as if nothing clipped it
    QRect area;                     // the room it was given (plot, cell, widget), same coordinates
    const QWidget *owner = nullptr; // the widget it was drawn on
    bool elided = false;            // shortened on purpose to fit its room
    QColor color;                   // the pen it was drawn with
    DrawnRole role = DrawnRole::Text;
    QString whole; // when elided: the text before it was shortened
};

// The pixels one plotted series covers in its chart (owner coordinates), one bit each, and the
// colours it drew them in, the most used first.
struct DrawnMarks {
    const QWidget *owner = nullptr;
    QString title;              // the series' title, may be empty
    QString name;               // the series' name, which tells an untitled one from the others
    QRect bounds;               // the box of every covered pixel
    std::vector<uint64_t> bits; // row-major over bounds, a row padded to whole words
    std::vector<QColor> colors;
    bool filled = false;  // an area or band under the data rather than a line, bar or candle
    bool grounds = false; // filled shapes a text may be written on (a donut's slices)
    bool covers(int x, int y) const;
    int wordsPerRow() const { return (bounds.width() + 63) / 64; }
};

// A line or a filled box a chart's after-draw handler drew over what the chart drew before it
// (axis labels, legend, series), in its owner's coordinates, so a check can tell a text crossed
// by a line or covered by a box.
struct DrawnOverlay {
    enum Kind { Line, Box };
    Kind kind = Line;
    const QWidget *owner = nullptr;
    QRect box;              // the pixels it may cover: a line's with its pen's width
    QColor color;           // the line's pen, the box's fill
    size_t textsBefore = 0; // how many texts were recorded before it: it is drawn over those
};

class TextLayoutRecorder {
public:
    // Clears what was kept and records from now on.
    static void start();
    static void stop();
    static bool active() { return active_; }
    static const std::vector<DrawnText> &texts();
    static const std::vector<DrawnMarks> &marks();
    static const std::vector<DrawnOverlay> &overlays();

    // A text about to be drawn: `rect` and `area` in the painter's logical coordinates. Without an
    // area the text's room is the painter's clip, else the owner's whole rectangle. The colour is
    // the painter's pen.
    // `whole`, when given and not `text`, is the text `text` shortens on purpose to fit.
    static void record(QPainter *p, const QString &text, const QRect &rect, const QRect *area = nullptr,
                       const QString &whole = QString());
    // `owner` paints its texts itself and reports them (none this time): a check reads it by what
    // it reported, not by the text it holds.
    static void claim(const QWidget *owner);
    static const std::vector<const QWidget *> &claimed();
    // How many texts are kept, and dropping those kept since (a drawing made again only to learn
    // its pixels reports its texts a second time).
    static size_t count();
    static void dropSince(size_t count);
    // What one series drew on a transparent layer of its chart's size (owner coordinates).
    static void recordMarks(const QWidget *owner, const QString &title, const QImage &layer, bool filled,
                            const QString &name = QString(), bool grounds = false);

    // What an after-draw handler drew: a line (only one along an axis is kept, which is what an
    // overlay draws: levels, guides, price lines) or a filled box, in the painter's coordinates and
    // clip. Recorded only while active.
    static void recordOverlay(QPainter *p, DrawnOverlay::Kind kind, const QRect &box, const QColor &color);

    // Texts painted inside belong to `w` (drawing into a cached picture rather than the widget).
    class OwnerScope {
    public:
        explicit OwnerScope(const QWidget *w);
        ~OwnerScope();
        OwnerScope(const OwnerScope &) = delete;
        OwnerScope &operator=(const OwnerScope &) = delete;

    private:
        const QWidget *previous_;
    };

    // Texts recorded inside have this role.
    class RoleScope {
    public:
        explicit RoleScope(DrawnRole role);
        ~RoleScope();
        RoleScope(const RoleScope &) = delete;
        RoleScope &operator=(const RoleScope &) = delete;

    private:
        DrawnRole previous_;
    };

private:
    static inline bool active_ = false;
};

} // namespace vt
