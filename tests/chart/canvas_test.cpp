// A text drawn in a box by drawChartText comes out pixel for pixel as QPainter::drawText draws it,
// whether it takes the kept shaping (one plain line) or goes through drawText itself.
#include "chart/ChartCanvas.h"
#include "tests/support/CaseName.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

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
    {"moved and clipped", [](QPainter &p) {
         p.translate(3, 5);
         p.setClipRect(QRect(0, 0, 150, 44));
     }},
    {"moved by parts of a pixel", [](QPainter &p) { p.translate(0.5, 0.25); }},
};

using Draw = std::function<void(QPainter &, const QRect &, int, const QString &)>;

QImage render(const QFont &font, const Stance &stance, const QRect &box, int flags, const QString &text,
             const Draw &draw)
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

void PrintTo(const AlignCase &c, std::ostream *os) { *os << c.name; }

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
INSTANTIATE_TEST_SUITE_P(
    Alignments, BoxedText,
    ::testing::Values(AlignCase{"left_vcenter", Qt::AlignLeft | Qt::AlignVCenter},
                      AlignCase{"right_vcenter", Qt::AlignRight | Qt::AlignVCenter},
                      AlignCase{"center", Qt::AlignCenter}, AlignCase{"left_top", Qt::AlignLeft | Qt::AlignTop},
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

void PrintTo(const OtherCase &c, std::ostream *os) { *os << c.name; }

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
    ::testing::Values(
        OtherCase{"word_wrap", "螺纹钢 2705 1,234,567", Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, noSetUp},
        OtherCase{"wrap_anywhere", "1,234,567", Qt::AlignRight | Qt::AlignTop | Qt::TextWrapAnywhere, noSetUp},
        OtherCase{"two_lines", "3650.5\n-0.27%", Qt::AlignCenter, noSetUp},
        OtherCase{"mnemonic", "&Quote", Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, noSetUp},
        OtherCase{"tab", "rb\t2705", Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, noSetUp},
        OtherCase{"underlined", "3650.5", Qt::AlignRight | Qt::AlignVCenter, noSetUp, true},
        OtherCase{"scaled_painter", "-0.27%", Qt::AlignRight | Qt::AlignVCenter, [](QPainter &p) {
                      p.translate(3, 1);
                      p.scale(1.5, 1.5);
                  }},
        OtherCase{"right_to_left_painter", "3650.5 元", Qt::AlignLeft | Qt::AlignVCenter,
                  [](QPainter &p) { p.setLayoutDirection(Qt::RightToLeft); }},
        OtherCase{"right_to_left_text", "שלום 12", Qt::AlignRight | Qt::AlignVCenter, noSetUp}),
    vttest::CaseName());

} // namespace
