#pragma once
// What the position windows read and call of the main window. PositionsContextFromMainWindow
// (Positionshost.cpp) fills it from Form1; tests fill it themselves.
#include "analytics/EngineData.h"
#include "shell/ThemeColors.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

struct TPositionsContext {
    TEngineData *data = nullptr;                      // code table, bar store (lock 0), Cc10Store, group statistics
    const TThemeColors *theme = nullptr;              // read when colouring and drawing
    std::function<bool(const std::string &)> isShown; // ShownForms, safe on a worker thread
    std::function<void(const std::string &)> removeShown;
    std::function<void(QWidget *)> registerOpen, unregisterOpen;
    std::function<bool(const QWidget *)> isOpen;
    // The main window's article viewer (an empty id: the viewer's line that there is none).
    std::function<void(const std::string &id, double width, double height)> openArticle;

    // The theme record, or the built-in light theme while the record holds no colours.
    const TThemeColors &Theme() const { return ThemeOrBuiltIn(theme); }
    // Screen pixels per inch over 96 (1 before sign-in stores it).
    double Scale() const;

    // Copies of one record; nothing is inserted into the shared maps.
    TCc10Series PositionsOf(const std::string &productKey) const; // under Cc10StoreLock
    TFullsxSeries GroupStatsOf(const std::string &code) const;    // from the published snapshot

    // Code-table look-ups that never insert; empty when the key is unknown.
    std::string MainCodeOf(const std::string &productKey) const;
    std::string NameOf(const std::string &code) const;
    std::string DisplayNameOf(const std::string &code) const;
    std::string PriceFormatOf(const std::string &code) const;
    std::string ExchangeOf(const std::string &code) const;

    // "http://" + statistics host + "/userdata/bc/cc10_tj.min".
    std::string PositionStatsUrl() const;
};
