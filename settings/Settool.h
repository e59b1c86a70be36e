#pragma once
// TFrm_Tool ("设置工具栏"): one toggle per toolbar button of the main window, in rows by page.
// Each toggle stores the whole choice ("config" [main_toolbar], one key per button) in one save
// and re-lays the toolbar.
#include "widgets/Titlebar.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;

class TFrm_Tool : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Tool(QWidget *parent = nullptr);

    void FormShow();
    void PrepareToolButtons();
    void LoadToolbarSettings();
    // False when the settings file could not be saved (the toolbar then stays as it was).
    bool SaveToolbarSettings();
    // Colours the toggles so that down (shown) and up (hidden) differ plainly.
    void ApplyToggleLook();

    // The key of a toggle: its name without "Button_Tool_".
    static std::string ToolKey(const QPushButton *button);

    TTitledParts parts;
    std::vector<QPushButton *> ToolButtons; // visiting order
    int ToolButtonCount = 0;

protected:
    void showEvent(QShowEvent *event) override;
};

extern QPointer<TFrm_Tool> Frm_Tool;
