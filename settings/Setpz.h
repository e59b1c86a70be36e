#pragma once
// TFrm_Set_PZ: a picker listing the code table's instruments in four columns, one per exchange;
// a click shows the picked entry in the title and keeps it in PickedText, a double click closes.
#include "widgets/Titlebar.h"

#include <QPointer>
#include <QWidget>

#include <string>

class QTreeWidget;

class TFrm_Set_PZ : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Set_PZ(QWidget *parent = nullptr);

    void FormShow();
    void AddPickerRow(const std::string &c1, const std::string &c2, const std::string &c3, const std::string &c4);
    // The cell at a point of the list's viewport (left button only).
    void TreeList1MouseDown(Qt::MouseButton button, const QPoint &pos);

    std::string PickedText; // GBK
    TTitledParts parts;
    QTreeWidget *TreeList1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern QPointer<TFrm_Set_PZ> Frm_Set_PZ;
