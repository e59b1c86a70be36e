#pragma once
// The tour probe's `audit` request: the audit of what a trader sees, run over the whole screen
// with the main window's theme colours (and those of the theme before the last switch).
#include <QJsonObject>
#include <QStringList>

namespace vt {

// Starts watching windows and panels open (for the audit's blank panels and stacking order).
void startAuditWatch();
// `words`: the step's label, and "stack=ID,ID,..." with the native windows as the window manager
// stacks them, bottom first (hexadecimal with 0x, or decimal).
QJsonObject auditAnswer(const QStringList &words);

} // namespace vt
