#pragma once
// Views live in folders above the shell, so the shell creates them by class name.
// Each view folder offers one registration function (for example RegisterKlineViews())
// that calls registerView for its classes; app/main.cpp calls those functions before the
// main window is created (a static initialiser in a static library would be dropped).
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace vt {

// Makes a new top-level view window (no parent); the caller names, docks and shows it.
using ViewCreator = std::function<QWidget *()>;

// Registers or replaces the creator of a class name such as "TFrm_KX".
void registerView(const QString &className, ViewCreator creator);
void unregisterView(const QString &className);
bool isViewRegistered(const QString &className);
QStringList registeredViews();
// A new view of that class, or nullptr while no folder has registered it.
QWidget *createView(const QString &className);

} // namespace vt
