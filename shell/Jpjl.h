#pragma once
// The keyboard wizard TFrm_JPJL: a small stay-on-top window with a search edit and a grid of
// every contract; typing filters by code or pinyin, Enter or a click picks the contract, Esc
// closes it.
#include "shell/CodeTableAccess.h"
#include "shell/ShellView.h"

#include <QSortFilterProxyModel>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TscGPEdit;

// Shows a row when its code or its pinyin contains the search text, in any letter case.
// The text is matched literally ("%" included); an empty pattern shows every row.
class TJpjlFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setPattern(const QString &pattern);
    QString pattern() const { return pattern_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString pattern_;
};

class TFrm_JPJL : public QWidget, public ShellView {
    Q_OBJECT
public:
    enum Column { ColName = 0, ColCode = 1, ColMarket = 2, ColPinyin = 3 };

    explicit TFrm_JPJL(QWidget *parent = nullptr);

    // Fills the rows from the main window's code table (once, when the wizard shows).
    void FillWizardGrid();
    void FillWizardGrid(const std::vector<TWizardRow> &rows);
    void ApplyTheme() override;
    void Edit_JLChange();
    void PickFocusedRow();
    // Focused row of the grid (visible rows counted from 0), -1 when none.
    int FocusedRow() const;
    QString CodeOfRow(int row) const;
    int VisibleRows() const;
    static QString TitleText(const QString &code);
    // What the wizard says while the typed text finds no contract.
    static QString NoMatchText(const QString &typed);

    QFrame *Panel_Title = nullptr;
    QLabel *Label_Form_Title = nullptr;
    QPushButton *scGPGlyphButton1 = nullptr;
    QFrame *Panel_JPJLForm = nullptr;
    QFrame *Panel_JPJLTitle2 = nullptr;
    QFrame *Panel_Grid = nullptr;
    TscGPEdit *Edit_JL = nullptr;
    QTableView *cxGrid_JPJL = nullptr;
    QLabel *Label_NoMatch = nullptr; // shown while a typed text matches no contract
    QStandardItemModel *Rows = nullptr;
    TJpjlFilter *Filter = nullptr;

    static constexpr int kNameWidth = 94;
    static constexpr int kCodeWidth = 76;
    static constexpr int kMarketWidth = 74;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Makes the row the focused one, drawn as chosen and scrolled into sight.
    void FocusRow(int row);
    bool shownOnce_ = false;
};
