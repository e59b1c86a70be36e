#pragma once
// Whether a rendered widget can be read: no text drawn over another text, none outside its room
// (plot, cell, widget, or a parent that cuts the widget off), none cut. Texts of the chart layer
// and the grid kit come from what they report while painting (vt::TextLayoutRecorder); labels,
// buttons, line edits, combo boxes and tab bars are measured from their text, font and size.
//
//   vttest::expectLegible(window);   // the window shown at its size, its data in place

#include "app/audit/TextMeasure.h"
#include "chart/TextRecorder.h"

#include <gtest/gtest.h>

#include <QTabBar>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace vttest {

namespace legibility {

// A text as the check reads it, in the checked widget's coordinates (measured by the audit's code).
using Text = vt::audit::MeasuredText;

inline std::string describe(const QWidget *w)
{
    if (!w)
        return "?";
    std::string name = w->objectName().toStdString();
    const std::string cls = w->metaObject()->className();
    // Unnamed parts of a composite widget (a grid's viewport) are known by their named parent.
    if (name.empty() || name.rfind("qt_", 0) == 0) {
        const QWidget *p = w->parentWidget();
        while (p && (p->objectName().isEmpty() || p->objectName().startsWith(QLatin1String("qt_"))))
            p = p->parentWidget();
        return cls + (p ? " in " + p->objectName().toStdString() : std::string());
    }
    return cls + " " + name;
}

inline std::string show(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

inline std::string show(const Text &t)
{
    return QStringLiteral("\"%1\" %2 on %3")
        .arg(t.text, QString::fromStdString(show(t.rect)), QString::fromStdString(describe(t.owner)))
        .toStdString();
}

using vt::audit::visibleRect;

} // namespace legibility

// Renders `w` (with its visible children) and lists every text that cannot be read as it is.
inline std::vector<std::string> legibilityProblems(QWidget *w)
{
    using legibility::Text;
    std::vector<std::string> problems;
    if (!w)
        return problems;
    w->ensurePolished();
    for (QWidget *c : w->findChildren<QWidget *>())
        if (c->layout())
            c->layout()->activate();
    if (w->layout())
        w->layout()->activate();

    vt::TextLayoutRecorder::start();
    (void)w->grab();
    vt::TextLayoutRecorder::stop();

    std::vector<Text> texts;
    for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts()) {
        QRect shown;
        if (!d.owner || !legibility::visibleRect(d.owner, w, shown))
            continue;
        const QPoint at = d.owner->mapTo(w, QPoint(0, 0));
        Text t;
        t.text = d.text;
        t.rect = d.rect.translated(at);
        t.area = d.area.translated(at) & shown;
        t.owner = d.owner;
        // A repaint of the same text in the same place is one text.
        const bool again = std::any_of(texts.begin(), texts.end(), [&](const Text &o) {
            return o.owner == t.owner && o.rect == t.rect && o.text == t.text;
        });
        if (!again)
            texts.push_back(t);
    }
    std::vector<const QWidget *> all{w};
    for (QWidget *c : w->findChildren<QWidget *>())
        all.push_back(c);
    // A widget that reported its own texts while painting (a label whose painting something else
    // took over, like a scrolling line) is read by those, not by the text it holds.
    auto reported = [](const QWidget *c) {
        const auto &drawn = vt::TextLayoutRecorder::texts();
        const auto &claimed = vt::TextLayoutRecorder::claimed();
        return std::any_of(drawn.begin(), drawn.end(), [c](const vt::DrawnText &d) { return d.owner == c; }) ||
               std::find(claimed.begin(), claimed.end(), c) != claimed.end();
    };
    for (const QWidget *c : all) {
        if (reported(c))
            continue;
        Text t;
        if (vt::audit::measureWidgetText(c, w, t))
            texts.push_back(t);
        else if (auto *bar = qobject_cast<const QTabBar *>(c))
            vt::audit::measureTabTexts(bar, w, texts);
    }

    for (const Text &t : texts) {
        if (!t.fits)
            problems.push_back("cut: " + legibility::show(t) + " has room " + legibility::show(t.area));
        else if (!t.area.contains(t.rect))
            problems.push_back("outside its room: " + legibility::show(t) + " room " + legibility::show(t.area));
    }
    // Touching boxes are apart; a pixel of overlap is the glyph box's spare space, not ink.
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const QRect both = texts[i].rect & texts[j].rect;
            if (both.width() > 1 && both.height() > 1)
                problems.push_back("overlap: " + legibility::show(texts[i]) + " and " + legibility::show(texts[j]));
        }
    return problems;
}

// Fails the running test with every problem legibilityProblems finds.
inline void expectLegible(QWidget *w, const std::string &what = std::string())
{
    const std::vector<std::string> problems = legibilityProblems(w);
    std::string all;
    for (const std::string &p : problems)
        all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << (what.empty() ? std::string("widget") : what) << " is not legible:" << all;
}

} // namespace vttest
