#pragma once
// What the sector views read and call of the main window. SectorContextFromMainWindow
// (Sectorhost.cpp) fills it from Form1; tests fill it themselves.
#include <QWidget>

#include <functional>
#include <string>

struct TEngineData;
struct TThemeColors;

struct TSectorContext {
    // Sector table, code table, stores (BarStore under lock 0, IndexBarStore under lock 3) and
    // the published group statistics (snapshot()).
    TEngineData *data = nullptr;
    const TThemeColors *theme = nullptr;              // read at drawing time
    std::function<bool(const std::string &)> isShown; // safe on a worker thread
    std::function<void(QWidget *)> registerOpen, unregisterOpen;
    std::function<void(const std::string &id, double width, double height)> openArticle;
    std::string defaultCode; // the contract of product "rb"
    // Opens the K-line window of a sector id or "dp" (the main window's sector choice).
    std::function<void(const std::string &id)> openKline;
};
