#include "widgets/GridText.h"

#include "platform/ThreadChecks.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <array>
#include <cmath>
#include <unordered_map>

namespace vt::gridtext {

namespace {

// What a grid measures in one font: the advance of each ASCII character, and the widths of the
// other texts it has shaped (names in Chinese), which a refresh meets again each second.
struct FontWidths {
    std::array<float, 128> ascii{};
    QHash<QString, int> shaped;
};

// The widths kept for `font`. The font asked last is kept at hand: a refresh measures thousands of
// cells in one font, and naming a font (its key) costs more than measuring a number. GUI thread only.
FontWidths &widthsOf(const QFont &font)
{
    VT_ASSERT_GUI_THREAD();
    static std::unordered_map<QString, FontWidths> byFont;
    static QFont lastFont;
    static FontWidths *last = nullptr;
    if (!last || !(font == lastFont)) {
        auto [it, added] = byFont.try_emplace(font.key());
        if (added) {
            const QFontMetricsF f(font);
            for (int ch = 0; ch < 128; ++ch)
                it->second.ascii[static_cast<size_t>(ch)] = ch < 32 ? -1.0f
                                                                    : static_cast<float>(f.horizontalAdvance(QChar(ch)));
        }
        lastFont = font;
        last = &it->second;
    }
    return *last;
}

} // namespace

// The width of a text as fm (of `font`) shapes it; a text shaped before is not shaped again.
int textAdvance(const QFontMetrics &fm, const QFont &font, const QString &text)
{
    QHash<QString, int> &shaped = widthsOf(font).shaped;
    if (const auto it = shaped.constFind(text); it != shaped.cend())
        return *it;
    // Bounded: the texts of a few tables, not every number a day of quotes produces.
    if (shaped.size() >= 4096)
        shaped.clear();
    const int w = fm.horizontalAdvance(text);
    shaped.insert(text, w);
    return w;
}

// Whether a cell text fits in `room` pixels. Shaping a text is the costly part of a grid's
// refresh, and most numbers fit by far: an ASCII text is first judged by the sum of its
// characters' advances (rounded up, with a pixel to spare; kerning only narrows), and shaped
// only when that sum does not fit. GUI thread only.
bool textFits(const QFontMetrics &fm, const QFont &font, const QString &text, int room)
{
    VT_ASSERT_GUI_THREAD();
    const std::array<float, 128> &advances = widthsOf(font).ascii;
    float sum = 0;
    bool ascii = true;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u >= 128 || advances[u] < 0) {
            ascii = false;
            break;
        }
        sum += advances[u];
    }
    if (ascii && std::ceil(sum) + 1 <= room)
        return true;
    return textAdvance(fm, font, text) <= room;
}

// fm.elidedText(text, Qt::ElideRight, room), without shaping a text that is a pixel narrower than
// its room (elidedText gives such a text back whole). GUI thread only.
QString elidedToFit(const QFontMetrics &fm, const QFont &font, const QString &text, int room)
{
    VT_ASSERT_GUI_THREAD();
    if (textAdvance(fm, font, text) < room && !text.contains(QChar(0x9c)))
        return text;
    return fm.elidedText(text, Qt::ElideRight, std::max(0, room));
}

// A horizontal line from left to right (both included) as a thin pen draws it. On whole pixels and
// without antialiasing it is one filled span: a pen's line is stroked pixel by pixel, which costs
// a cell more than its fill.
void horizontalLine(QPainter *p, int left, int right, int y, const QColor &color)
{
    const QTransform &t = p->deviceTransform();
    if (!p->testRenderHint(QPainter::Antialiasing) && t.type() <= QTransform::TxTranslate &&
        t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy())) {
        p->fillRect(QRect(QPoint(left, y), QPoint(right, y)), color);
        return;
    }
    p->setPen(color);
    p->drawLine(left, y, right, y);
}

// An elided text worth drawing: the whole text, or some of it before the ellipsis (a lone
// ellipsis says nothing).
bool readable(const QString &shown, const QString &whole)
{
    return !shown.isEmpty() && (shown == whole || shown.size() > 1);
}

// A number as the grid may show it in a narrow cell: whole, or without its thousands separators
// (which loses nothing); never with fewer decimals or a sign dropped.
QString withoutSeparators(const QString &number)
{
    QString t = number;
    t.remove(QLatin1Char(','));
    return t;
}

} // namespace vt::gridtext
