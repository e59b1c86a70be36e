#pragma once
// The settings dialogs both K-line windows open from their menus, made through the view factory
// and given their opener with typed calls.
#include <QString>

class QWidget;
class TFrm_SetIcon;
class TFrm_ZBZ;

namespace kline {

// Which window's group file a group manager edits: the contract window's ("zhibiao") or the sector
// window's ("zhibiao_bk").
enum class TGroupFileOf { Contracts, Sectors };

// A new indicator-group manager over the window's group file (at path), the window its owner,
// shown; null when the terminal has no manager.
TFrm_ZBZ *OpenGroupManager(QWidget *window, TGroupFileOf of, const QString &path);
// A new signal-icon dialog, the window its owner, not shown yet; null when the terminal has none.
TFrm_SetIcon *NewSignalIconDialog(QWidget *window);

} // namespace kline
