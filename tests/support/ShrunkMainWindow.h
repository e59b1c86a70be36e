#pragma once
// The main window shrunk to its smallest in the screen's top-left corner, as a trader may leave
// it, for the tests of windows opened in front of it: where its shrink, grow and close buttons
// stand on the screen.
#include "shell/Main.h"
#include "widgets/Toplevel.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRect>
#include <QScreen>

namespace vttest {

inline QRect shrinkToCornerAndFindTitleControls(TForm1 &form)
{
    const QRect avail = vt::ownerScreen(&form)->availableGeometry();
    form.show();
    form.setGeometry(QRect(avail.topLeft(), form.minimumSize()));
    QCoreApplication::processEvents();
    QRect controls;
    for (const QWidget *b : {form.Btn_Form_Min, form.Btn_Form_Max, form.Btn_Form_Close})
        controls |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    return controls;
}

} // namespace vttest
