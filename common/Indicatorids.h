#pragma once
// The indicator ids: the catalogue's rows (common/Indicators.h), the panes of an indicator group
// (kline/Indicatorgroups.h) and the K-line kinds are numbered by them. Kept apart from the other
// shared types so that a new id rebuilds only the units that know indicators.
// itNone follows the last id: the catalogue's none row, an unknown name's id and the size of every
// table of ids (a new id moves it on).
enum TIndicatorType : int {
    itKMA = 0,
    itDKX = 1,
    itXL = 2,
    itHLBD = 3,
    itLB = 4,
    itMACD = 5,
    itSSCC = 6,
    itLMSJ = 7,
    itJHQS = 8,
    itBDFX = 9,
    itBOLL = 10,
    itVOL = 11,
    itZJ = 12,
    itZJ_TD = 13,
    itZJ_D = 14,
    itZJ_S = 15,
    itXLC = 16,
    itEXHY = 17,
    itNone = 18,
};
