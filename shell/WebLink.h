#pragma once
// Every web link of the terminal (the menu bar's 视频教程 and 说明书, the tutorials of the views, the
// article viewer's links, the panorama's pages) opens through here.
#include <QUrl>

#include <string>

class QWidget;

namespace vt {

// Opens url in the desktop's web browser (through the main window's OpenUrl hook where one is
// set). Where no browser takes it, one message says so and holds the address, to be copied into a
// browser elsewhere; false then.
bool openWebPage(const QUrl &url, QWidget *owner = nullptr);
bool openWebPage(const std::string &url, QWidget *owner = nullptr);

// That message's text.
QString noBrowserText(const QUrl &url);

} // namespace vt
