// A text drawn in a box by drawChartText comes out pixel for pixel as QPainter::drawText draws it,
// whether it takes the kept shaping (one plain line) or goes through drawText itself. The canvas
// measures and writes in the font it holds now, however that font changed, frames a rounded box
// on a rectangle's pixels, and makes a handler's kept drawing again as the handler made it.
#include "chart/ChartCanvas.h"
#include "tests/support/CaseName.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace {

const QColor kBack(0x16, 0x18, 0x1d), kPen(0xff, 0x40, 0x40);

// The grid's font (a face this machine lacks, so its Latin and CJK come from fallbacks) at the
// cells' size and either side of it.
QFont gridFont(int pixelSize)
{
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(pixelSize);
    return f;
}

// How the painter stands when the text is drawn: as a fresh image's, as a widget's in its window's
// backing store (moved to the widget and clipped to the region being repainted), or moved by parts
// of a pixel.
struct Stance {
    const char *name;
    std::function<void(QPainter &)> set;
};
const Stance kStances[] = {
    {"plain", [](QPainter &) {}},
    {"moved and clipped",
     [](QPainter &p) {
         p.translate(3, 5);
         p.setClipRect(QRect(0, 0, 150, 44));
     }},
    {"moved by parts of a pixel", [](QPainter &p) { p.translate(0.5, 0.25); }},
};

using Draw = std::function<void(QPainter &, const QRect &, int, const QString &)>;

QImage render(const QFont &font, const Stance &stance, const QRect &box, int flags, const QString &text, const Draw &draw)
{
    QImage image(180, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBack);
    QPainter p(&image);
    stance.set(p);
    p.setFont(font);
    p.setPen(kPen);
    draw(p, box, flags, text);
    return image;
}

void expectSamePixels(const QFont &font, const Stance &stance, const QRect &box, int flags, const QString &text)
{
    const QImage expected = render(font, stance, box, flags, text,
                                   [](QPainter &p, const QRect &b, int f, const QString &t) { p.drawText(b, f, t); });
    const Draw chartText = [](QPainter &p, const QRect &b, int f, const QString &t) { drawChartText(&p, b, f, t); };
    // A text is drawn from its kept shaping once it has been met before.
    render(font, stance, box, flags, text, chartText);
    const QImage drawn = render(font, stance, box, flags, text, chartText);
    QImage blank(expected.size(), expected.format());
    blank.fill(kBack);
    const QString where = QStringLiteral("%1 px, \"%2\", box %3x%4, painter %5")
                              .arg(font.pixelSize())
                              .arg(text)
                              .arg(box.width())
                              .arg(box.height())
                              .arg(QString::fromLatin1(stance.name));
    ASSERT_NE(expected, blank) << "nothing drawn: " << where.toStdString();
    EXPECT_EQ(drawn, expected) << where.toStdString();
}

// Boxes wider than every text, narrower than most, and lower than a line.
const QRect kBoxes[] = {QRect(10, 8, 130, 36), QRect(10, 8, 23, 36), QRect(10, 8, 130, 9)};

const char *const kTexts[] = {"3650.5", "-0.27%", "1,234,567", "螺纹钢2705", "代码"};

struct AlignCase {
    const char *name;
    int flags;
};

void PrintTo(const AlignCase &c, std::ostream *os)
{
    *os << c.name;
}

class BoxedText : public ::testing::TestWithParam<AlignCase> {};

TEST_P(BoxedText, DrawsTheLineWhereDrawTextDoes)
{
    const int flags = GetParam().flags;
    for (const int px : {12, 13, 14})
        for (const char *text : kTexts)
            for (const QRect &box : kBoxes)
                for (const Stance &stance : kStances)
                    expectSamePixels(gridFont(px), stance, box, flags, QString::fromUtf8(text));
}

// Centring on half pixels (the CJK fallback's line is not a whole number of pixels high) and
// clipping a line that reaches out of its box are where a copy of drawText's placement would slip.
INSTANTIATE_TEST_SUITE_P(Alignments, BoxedText,
                         ::testing::Values(AlignCase{"left_vcenter", Qt::AlignLeft | Qt::AlignVCenter},
                                           AlignCase{"right_vcenter", Qt::AlignRight | Qt::AlignVCenter},
                                           AlignCase{"center", Qt::AlignCenter},
                                           AlignCase{"left_top", Qt::AlignLeft | Qt::AlignTop},
                                           AlignCase{"right_bottom", Qt::AlignRight | Qt::AlignBottom},
                                           AlignCase{"hcenter_bottom", Qt::AlignHCenter | Qt::AlignBottom},
                                           AlignCase{"hcenter_top", Qt::AlignHCenter | Qt::AlignTop},
                                           AlignCase{"right_top_unclipped", Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip},
                                           AlignCase{"center_unclipped", Qt::AlignCenter | Qt::TextDontClip},
                                           AlignCase{"justify_vcenter", Qt::AlignJustify | Qt::AlignVCenter},
                                           AlignCase{"single_line", Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine},
                                           AlignCase{"defaults", 0}),
                         vttest::CaseName());

// Texts and painters the kept shaping cannot stand for: each must still come out as drawText's.
struct OtherCase {
    const char *name;
    const char *text;
    int flags;
    std::function<void(QPainter &)> set;
    bool underline = false;
};

void PrintTo(const OtherCase &c, std::ostream *os)
{
    *os << c.name;
}

class BoxedOtherText : public ::testing::TestWithParam<OtherCase> {};

TEST_P(BoxedOtherText, ComesOutAsDrawTextDrawsIt)
{
    const OtherCase &c = GetParam();
    QFont font = gridFont(13);
    font.setUnderline(c.underline);
    const Stance stance{c.name, c.set};
    for (const QRect &box : {QRect(10, 8, 130, 44), QRect(10, 8, 40, 44)})
        expectSamePixels(font, stance, box, c.flags, QString::fromUtf8(c.text));
}

const auto noSetUp = [](QPainter &) {};

INSTANTIATE_TEST_SUITE_P(
    NotOnePlainLine, BoxedOtherText,
    ::testing::Values(OtherCase{"word_wrap", "螺纹钢 2705 1,234,567", Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, noSetUp},
                      OtherCase{"wrap_anywhere", "1,234,567", Qt::AlignRight | Qt::AlignTop | Qt::TextWrapAnywhere, noSetUp},
                      OtherCase{"two_lines", "3650.5\n-0.27%", Qt::AlignCenter, noSetUp},
                      OtherCase{"mnemonic", "&Quote", Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, noSetUp},
                      OtherCase{"tab", "rb\t2705", Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, noSetUp},
                      OtherCase{"underlined", "3650.5", Qt::AlignRight | Qt::AlignVCenter, noSetUp, true},
                      OtherCase{"scaled_painter", "-0.27%", Qt::AlignRight | Qt::AlignVCenter,
                                [](QPainter &p) {
                                    p.translate(3, 1);
                                    p.scale(1.5, 1.5);
                                }},
                      OtherCase{"right_to_left_painter", "3650.5 元", Qt::AlignLeft | Qt::AlignVCenter,
                                [](QPainter &p) { p.setLayoutDirection(Qt::RightToLeft); }},
                      OtherCase{"right_to_left_text", "שלום 12", Qt::AlignRight | Qt::AlignVCenter, noSetUp}),
    vttest::CaseName());

// The text a canvas measures before its font changes and writes after.
const QString kCanvasText = QStringLiteral("3650.5 螺纹");

// How a canvas' font changes between two texts; `now` is the font the canvas then holds.
struct FontChange {
    const char *name;
    std::function<void(TCanvas &, QFont &now)> change;
};

void PrintTo(const FontChange &c, std::ostream *os)
{
    *os << c.name;
}

class CanvasFont : public ::testing::TestWithParam<FontChange> {};

// The canvas measures and writes each text in the font it holds at that moment, as the free text
// functions do for that font: never in the font it looked up before.
TEST_P(CanvasFont, MeasuresAndWritesInTheFontItHoldsNow)
{
    const QString &text = kCanvasText;
    QImage image(240, 60, QImage::Format_ARGB32_Premultiplied), expected = image;
    QPainter p(&image);
    TCanvas cv(&p);
    QFont now = gridFont(12);
    cv.font.font = now;
    cv.font.color = kPen;
    ASSERT_GT(cv.textWidth(text), 0); // the font's entry is looked up before the change

    GetParam().change(cv, now);
    image.fill(kBack);
    cv.textOut(4, 6, text);
    EXPECT_EQ(cv.textWidth(text), chartTextWidth(now, text));
    EXPECT_EQ(cv.textHeight(), chartTextHeight(now));
    p.end();

    expected.fill(kBack);
    QPainter e(&expected);
    e.setPen(kPen);
    drawChartText(&e, 4, 6, now, text);
    e.end();
    EXPECT_EQ(image, expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, CanvasFont,
                         ::testing::Values(FontChange{"another_font_assigned",
                                                      [](TCanvas &cv, QFont &now) {
                                                          now = gridFont(20);
                                                          cv.font.font = now;
                                                      }},
                                           FontChange{"changed_in_place",
                                                      [](TCanvas &cv, QFont &now) {
                                                          cv.font.font.setPixelSize(22);
                                                          now = cv.font.font;
                                                      }},
                                           FontChange{"an_equal_font_built_apart",
                                                      [](TCanvas &cv, QFont &now) { cv.font.font = now = gridFont(12); }},
                                           FontChange{"a_copy_given_another_font",
                                                      [](TCanvas &cv, QFont &now) {
                                                          TCanvas other = cv;
                                                          other.font.font = gridFont(18);
                                                          EXPECT_EQ(other.textWidth(kCanvasText),
                                                                    chartTextWidth(gridFont(18), kCanvasText));
                                                          now = cv.font.font; // the original keeps its own
                                                      }},
                                           // More fonts than the cache keeps: it is emptied while the canvas holds its font's entry.
                                           FontChange{"the_cache_emptied_meanwhile",
                                                      [](TCanvas &, QFont &) {
                                                          for (int px = 30; px < 130; ++px)
                                                              (void)chartTextWidth(gridFont(px), QStringLiteral("0"));
                                                      }},
                                           FontChange{"the_cache_emptied_then_another_font",
                                                      [](TCanvas &cv, QFont &now) {
                                                          for (int px = 30; px < 130; ++px)
                                                              (void)chartTextWidth(gridFont(px), QStringLiteral("0"));
                                                          now = gridFont(16);
                                                          cv.font.font = now;
                                                      }}),
                         vttest::CaseName());

// A rounded box stands on the pixels a rectangle of the same place stands on, framed or not: its
// frame's top edge is drawn and only its corners are cut.
TEST(CanvasRoundRect, CoversTheRectanglesPlaceWithCutCorners)
{
    struct Case {
        const char *name;
        bool framed, filled;
    };
    const Case cases[] = {{"framed and filled", true, true}, {"frame only", true, false}, {"fill only", false, true}};
    const QRect place(10, 8, 30, 20);
    const QColor frame(200, 200, 200), fill(40, 90, 200);
    const auto drawn = [&](const Case &c, bool rounded) {
        QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(kBack);
        QPainter p(&image);
        TCanvas cv(&p);
        cv.pen = TChartPen{frame, 1, Qt::SolidLine, c.framed};
        cv.brush = TChartBrush{fill, !c.filled};
        if (rounded)
            cv.roundRect(place, 4, 4);
        else
            cv.rectangle(place);
        return image;
    };
    const auto coverage = [](const QImage &image) {
        QRect r;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != kBack)
                    r |= QRect(x, y, 1, 1);
        return r;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage box = drawn(c, true);
        EXPECT_EQ(coverage(box), coverage(drawn(c, false)));
        EXPECT_EQ(coverage(box), place);
        EXPECT_EQ(box.pixelColor(place.topLeft()), kBack) << "a corner is cut";
        EXPECT_EQ(box.pixelColor(place.bottomRight()), kBack) << "a corner is cut";
        EXPECT_EQ(box.pixelColor(place.center().x(), place.top()), c.framed ? frame : fill);
        EXPECT_EQ(box.pixelColor(place.center().x(), place.bottom()), c.framed ? frame : fill);
        EXPECT_EQ(box.pixelColor(place.center()), c.filled ? fill : kBack);
    }
}

// A handler's drawing, kept as it is made and then made again from what was kept: the same pixels
// and the same notes, each call in the pen, brush, font and clip it was made in.
struct HandlerDrawing {
    const char *name;
    std::function<void(TCanvas &)> draw;
};

void PrintTo(const HandlerDrawing &c, std::ostream *os)
{
    *os << c.name;
}

class KeptDrawing : public ::testing::TestWithParam<HandlerDrawing> {};

TEST_P(KeptDrawing, MadeAgainAsItWasMade)
{
    QImage made(160, 90, QImage::Format_ARGB32_Premultiplied);
    made.fill(kBack);
    QImage again = made;
    const QImage blank = made;
    std::vector<TCanvasOp> madeNotes, againNotes;
    std::vector<TCanvasCall> kept;
    {
        QPainter p(&made);
        TCanvas cv(&p);
        cv.ops = &madeNotes;
        cv.calls = &kept;
        GetParam().draw(cv);
    }
    {
        QPainter p(&again);
        TCanvas cv(&p);
        cv.ops = &againNotes;
        cv.replay(kept);
    }
    ASSERT_NE(made, blank) << "nothing drawn";
    EXPECT_EQ(again, made);
    EXPECT_EQ(againNotes, madeNotes);
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, KeptDrawing,
    ::testing::Values(
        HandlerDrawing{"lines_in_two_pens",
                       [](TCanvas &cv) {
                           cv.pen = TChartPen{Qt::yellow, 1, Qt::DotLine, true};
                           cv.moveTo(4, 10);
                           cv.lineTo(150, 14);
                           cv.lineTo(150, 80);
                           cv.pen = TChartPen{Qt::red, 2, Qt::SolidLine, true, Qt::RoundCap};
                           cv.line(10, 70, 90, 20);
                           cv.horizLine(5, 60, 40);
                       }},
        HandlerDrawing{"framed_and_filled_shapes",
                       [](TCanvas &cv) {
                           cv.pen = TChartPen{Qt::gray, 1, Qt::SolidLine, true};
                           cv.brush = TChartBrush{QColor(160, 0, 0), false};
                           cv.rectangle(QRect(4, 4, 30, 20));
                           cv.roundRect(QRect(40, 4, 30, 20), 3, 3);
                           cv.brush.clear = true;
                           cv.ellipse(80, 4, 120, 30);
                           cv.pen.visible = false;
                           cv.brush = TChartBrush{Qt::darkGreen, false};
                           cv.roundRect(QRect(124, 4, 30, 20), 4, 4);
                           cv.fillRect(QRect(4, 40, 50, 10), Qt::blue);
                       }},
        HandlerDrawing{"polylines_and_polygons",
                       [](TCanvas &cv) {
                           cv.pen = TChartPen{Qt::cyan, 1, Qt::SolidLine, true};
                           cv.polyline(QPolygon({QPoint(2, 80), QPoint(40, 30), QPoint(80, 60), QPoint(150, 5)}));
                           cv.brush = TChartBrush{Qt::magenta, false};
                           cv.polygon(QPolygon({QPoint(90, 80), QPoint(120, 40), QPoint(150, 80)}));
                       }},
        HandlerDrawing{"texts_in_two_fonts_and_colours",
                       [](TCanvas &cv) {
                           cv.font.font = gridFont(12);
                           cv.font.color = Qt::yellow;
                           cv.textOut(4, 4, QStringLiteral("3650.5"));
                           cv.font.font = gridFont(16);
                           cv.font.color = kPen;
                           cv.textOut(4, 30, QStringLiteral("螺纹 -0.27%"));
                           cv.placeText(QRect(0, 0, 160, 90), {QPoint(100, 60), QPoint(4, 60)}, QStringLiteral("88"));
                       }},
        HandlerDrawing{"clipped_then_unclipped",
                       [](TCanvas &cv) {
                           cv.setClip(QRect(20, 20, 60, 30));
                           cv.fillRect(QRect(0, 0, 160, 90), QColor(40, 40, 120));
                           cv.pen = TChartPen{Qt::white, 1, Qt::SolidLine, true};
                           cv.line(0, 0, 159, 89);
                           cv.clearClip();
                           cv.line(0, 89, 159, 0);
                       }}),
    vttest::CaseName());

} // namespace
