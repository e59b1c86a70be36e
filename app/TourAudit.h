#pragma once
// The tour probe's `audit` request: the audit of what a trader sees, run over the whole screen
// with the main window's theme colours (and those of the theme before the last switch).
#include <QJsonObject>
#include <QString>

namespace vt {

// Starts watching windows and panels open (for the audit's blank panels and stacking order).
void startAuditWatch();
QJsonObject auditAnswer(const QString &stepLabel);

} // namespace vt
