#pragma once
// Cell writers of the side panel's grids. Each sets everything a cell shows over whatever an older
// table left in it, and writes a text into the cell's own memory where nothing else holds that:
// a table the worker rebuilds in place makes no text on the heap.
#include "data/Datatypes.h"
#include "widgets/GridView.h"

#include <string>

namespace side {

// A cell that shows nothing.
void SetEmptyCell(vt::GridCell &cell);
// A cell that shows text alone, sharing it.
void SetTextCell(vt::GridCell &cell, const QString &text);
// A cell that shows what `from` shows. The text is copied into the cell's own where nothing else
// holds that and it has the room, else shared; the chart is copied into the cell's own.
void SetCellAs(vt::GridCell &cell, const vt::GridCell &from);
// Makes text n characters long and writable: in its own memory when nothing else holds it and it
// has the room, else made anew with room for `room` characters.
QChar *WritableText(QString &text, qsizetype n, qsizetype room);

// "3521\n0.60%": the last price in general form, a line feed, the change against the reference
// price with two decimals (0.00 when the reference is not above 0) and "%".
std::string PriceText(const TTickRecord &quote);
// A price cell showing PriceText(quote), written as SetTextCell would show it converted (the
// text is ASCII), into the cell's own text where nothing else holds that.
void SetPriceCell(vt::GridCell &cell, const TTickRecord &quote);

} // namespace side
