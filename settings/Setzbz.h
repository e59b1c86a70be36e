#pragma once
// TFrm_ZBZ, the indicator-group manager: lists the groups of one group file ("cfg//zhibiao.ini"
// for the K-line window, "cfg//zhibiao_bk.ini" for the sector K-line window), creates, updates,
// deletes and reorders them, and makes the window that opened it re-read the file.
#include "widgets/Titlebar.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

class TFrm_ZBZ : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_ZBZ(QWidget *parent = nullptr);

    // Openers: the window that opened the manager, and which file it edits.
    void SetOwnerChart(QWidget *owner) { OwnerChart = owner; }
    void SetOwnerChartBK(QWidget *owner) { OwnerChartBK = owner; }
    void SetFileStem(const QString &stem) { FileStem = stem.toStdString(); }
    // A group file elsewhere than "cfg//" + stem + ".ini" (the opening window's own file).
    void SetGroupFile(const QString &path) { groupFile_ = path; }
    QString GroupFilePath() const;

    std::string FileStem = "zhibiao";
    std::string CurrentGroupKey; // GBK; set only by a click in the list
    QPointer<QWidget> OwnerChart, OwnerChartBK;

    void FormShow();
    void LoadGroupGrid();
    void LoadGroupEditors(const std::string &section);
    static int FindPaneItem(const QComboBox *selector, const QString &kindName);
    void TableView_ZBZCellClick(int row);
    void Button_SaveClick();   // create
    void Button_ModifyClick(); // update
    void Button_DeleteClick(); // scGPButton1
    void Button_NewClick();    // scGPButton2
    void Button_ApplyClick();  // scGPButton3
    void Button_NextClick();   // move down
    void Button_PrevClick();   // move up

    TTitledParts parts;
    QLabel *Label_Groups = nullptr; // Label9: the grid's caption
    QPushButton *Button_Next = nullptr, *Button_Prev = nullptr;
    QTableWidget *cxGrid_ZBZ = nullptr;
    QPushButton *Button_Delete = nullptr, *Button_New = nullptr, *Button_Apply = nullptr;
    QLineEdit *Edit_Name_En = nullptr, *Edit_Name_Ch = nullptr;
    std::array<QComboBox *, 6> PaneBoxes{}; // com1 (main chart) .. com6
    QPushButton *Button_Save = nullptr, *Button_Modify = nullptr;
    QTimer *Timer_Reload = nullptr; // Timer1: the grid reread every second

protected:
    void showEvent(QShowEvent *event) override;

private:
    void saveGroup(bool create);
    void moveCurrent(int offset);
    QString groupFile_;
};

extern QPointer<TFrm_ZBZ> Frm_ZBZ;

// The longest group name and Chinese name a group may have: eight group buttons share the strip
// under the K-line charts, and a button is as wide as its name.
inline constexpr int kMaxGroupKeyChars = 16;
inline constexpr int kMaxGroupNameChars = 8;
// Why a group name and Chinese name are refused (empty when both are accepted); the message says
// the limit.
QString GroupNameRefusal(const QString &key, const QString &name);
