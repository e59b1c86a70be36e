#pragma once
// Control kinds the main window and its small windows share.
#include <QLineEdit>

// The skinned search edit of the status bar and of the keyboard wizard. The key relay hands
// keys to these but leaves every other line edit alone.
class TscGPEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};
