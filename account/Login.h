#pragma once
// TFrm_Login: the first window. It checks the account against the user database, takes the
// data server and file hosts from the server list, saves the login settings, writes a fresh
// session token, and then runs the staged data start-up in the same click.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TForm1;
class TFrm_FXS;
class TWorkerThread;
namespace vt {
class HeapPrefault;
}

class TFrm_Login : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Login(TForm1 &form);
    ~TFrm_Login() override;

    void Button_LoginClick();
    void FormShow();
    void Button_CloseClick();
    void Label_RiskNoticeClick();
    void Label_DateClick();
    void Button_OpenFolderClick();

    // Progress of the start-up: stage text, button caption, bar.
    void SetStage(const QString &text, const QString &caption);
    void SetBar(int value);

    QFrame *Panel_M = nullptr;
    QLabel *Image_Login = nullptr;
    QLabel *Label_bb = nullptr;
    QLabel *Label_Date = nullptr;
    QLineEdit *Edit_UserName = nullptr;
    QLineEdit *Edit_Password = nullptr;
    QCheckBox *CheckBox_Rem = nullptr;
    QCheckBox *CheckBox_FX = nullptr;
    QLabel *Label_Agree = nullptr;
    QLabel *Label_RiskNotice = nullptr;
    QComboBox *ComboBox_Server = nullptr;
    QLabel *Label_Progress = nullptr;
    QPushButton *Button_Login = nullptr;
    QProgressBar *ProgressBar_Login = nullptr;
    QPushButton *Button_Close = nullptr;
    QPushButton *Button_OpenFolder = nullptr;
    QPushButton *Glyph_User = nullptr;
    QPushButton *Glyph_Password = nullptr;
    QPushButton *Glyph_Server = nullptr;

    QPointer<TFrm_FXS> Frm_FXS;
    // Set when the close button asked to end the program.
    bool CloseRequested = false;
    // The worker of the start-up's data stages while they run (closing the dialog stops it).
    TWorkerThread *StartupWorker = nullptr;

    // Closing ends the program: a start-up in progress stops at once, before any thread starts.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool signIn();
    // Runs work on a worker while this thread goes on serving the dialog; work's exception is
    // raised again here.
    void runOffGui(const std::function<void()> &work);
    void prepareMainWindow();
    bool MainWindowPrepared = false;
    std::unique_ptr<vt::HeapPrefault> LoadsPrefault;
    TForm1 &Form;
    QPoint DragOffset;
    bool Dragging = false;
};
