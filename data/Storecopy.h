#pragma once
// Copies out of the trader-class and member-position stores under their own locks, for readers
// on any thread (the slow refresh thread replaces entries while views and statistics read).
#include "data/MainData.h"

#include <string>

// The stored series of a product key, or an empty one; nothing is inserted.
TFullsxSeries CopyFullsxSeries(const TMainData &d, const std::string &productKey);
TCc10Series CopyCc10Series(const TMainData &d, const std::string &productKey);

// The whole store, for the statistics steps that walk every product.
TFullsxStore CopyFullsxStore(const TMainData &d);
TCc10Store CopyCc10Store(const TMainData &d);
