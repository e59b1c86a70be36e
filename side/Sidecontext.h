#pragma once
// What the side panel, the watch assistant and the composite pages need of the main window,
// gathered once so that the tests can build them over their own data.
#include "analytics/Liveday.h"
#include "kline/Kxian.h" // TKlineContext

#include <functional>
#include <string>

class QWidget;

struct TSideContext {
    TKlineContext view; // data, theme, registries, code-table look-ups, the default contract
    // The main window's dblclick_Grid: the current page shows the contract.
    std::function<void(const std::string &code)> openCode;
    // The main window's OpenPopZH: the combined-analysis pop-up for a contract.
    std::function<void(const std::string &code)> openPopup;
    // OpenArticle (id, width, height) and the desktop browser.
    std::function<void(const std::string &id, int width, int height)> openArticle;
    std::function<void(const std::string &url)> openUrl;
    std::string webSiteBase;
    // The watch assistant's alert lines (the main window's WatchListText); GUI thread only.
    std::string *watchListText = nullptr;
    // The page-combination opener's request to load the first combination on the first show.
    const bool *ymFirstPageOnShow = nullptr;
    // The indexes' live days: the hot-topics page's index rows move when they do, with the
    // status bar's index.
    TLiveDayKeeper *liveDays = nullptr;
};

// The context of the running terminal, read from Form1.
TSideContext SideContextFromMainWindow();
