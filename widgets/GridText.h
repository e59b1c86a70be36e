#pragma once
// How the grid kit measures, shortens and rules its texts, shared by its header, its delegate and
// its view's column fitting. Inside the kit only; GUI thread only.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>

class QPainter;

namespace vt::gridtext {

// The width of a text as fm (of `font`) shapes it; a text shaped before is not shaped again.
int textAdvance(const QFontMetrics &fm, const QFont &font, const QString &text);
// Whether a cell text fits in `room` pixels, most numbers judged without shaping them.
bool textFits(const QFontMetrics &fm, const QFont &font, const QString &text, int room);
// fm.elidedText(text, Qt::ElideRight, room), without shaping a text that fits.
QString elidedToFit(const QFontMetrics &fm, const QFont &font, const QString &text, int room);
// A horizontal line from left to right (both included) as a thin pen draws it.
void horizontalLine(QPainter *p, int left, int right, int y, const QColor &color);
// An elided text worth drawing: the whole text, or some of it before the ellipsis.
bool readable(const QString &shown, const QString &whole);
// A number without its thousands separators (which loses nothing).
QString withoutSeparators(const QString &number);

} // namespace vt::gridtext
