#pragma once
// The status-bar quote of the composite index "dp": last price, and change with change
// percent behind a rising or falling arrow.
#include <QString>

struct TIndexQuoteText {
    QString Last;   // Label_DP_new
    QString Change; // Label_DP_zd
    bool Falling = false;
};

// The texts for last price L against reference price R ("--" for the change unless R > 0; "--" and
// no change while there is no price).
TIndexQuoteText FormatIndexQuote(double last, double reference);

// "+0.00;-0.00": a sign for zero and up, the minus for negative values.
QString FormatSigned2(double v);
