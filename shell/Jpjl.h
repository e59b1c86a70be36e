#pragma once
// The keyboard wizard TFrm_JPJL: a small stay-on-top window with a search edit and a grid of
// every contract; typing filters by code or pinyin, Enter or a click picks the contract, Esc
// closes it.
#include "shell/CodeTableAccess.h"
#include "shell/ShellView.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QTableView;
class TscGPEdit;

// The wizard's rows, the texts of its four columns (name, code, market, pinyin), put in at once:
// one insertion for the whole code table. An item model of one item per cell announced every
// cell, and the filter over it re-laid its rows and the grid its hidden column at each: the first
// key held the window 130-320 ms on the 1236 contracts of a 4x4 market.
class TJpjlRows : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = std::array<QString, 4>;
    using QAbstractTableModel::QAbstractTableModel;

    // The rows replaced by these.
    void SetRows(std::vector<Row> rows);
    const QString &Text(int row, int column) const { return rows_[size_t(row)][size_t(column)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Row> rows_;
};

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
    TJpjlRows *Rows = nullptr;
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
