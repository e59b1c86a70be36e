/*
 * Hands an address to a browser and, when that fails, logs it and shows it in a message. Form1's
 * hooks, where set, stand in for the desktop call and for the message box. The string overload
 * parses its text into a QUrl and takes the same path.
 */
#include "shell/WebLink.h"

#include "common/Commfun.h"
#include "shell/Main.h"
#include "widgets/Toplevel.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>

namespace vt {

QString noBrowserText(const QUrl &url)
{
    return QStringLiteral("没有可以打开网页的浏览器。请复制下面的地址，在浏览器中打开：\n\n") +
           url.toString(QUrl::FullyEncoded);
}

bool openWebPage(const QUrl &url, QWidget *owner)
{
    TForm1 *form = Form1;
    const bool opened = form && form->Hooks.OpenUrl ? form->Hooks.OpenUrl(url) : QDesktopServices::openUrl(url);
    if (opened)
        return true;
    WriteErrorLog("<web link> no browser opened " + url.toString(QUrl::FullyEncoded).toStdString());
    const QString text = noBrowserText(url);
    if (form && form->Hooks.Message) {
        form->Hooks.Message(text);
        return false;
    }
    // The owner may be a child widget, so its top-level window carries the box; without an owner
    // the main window does.
    QWidget *over = owner ? owner->window() : form;
    QMessageBox box(QMessageBox::Information, over ? shownTitle(over) : QString(), text, QMessageBox::Ok, over);
    // The address is selectable, to be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // exec() runs an event loop in which that window can be freed; the pointer is then null and
    // activation is skipped.
    const QPointer<QWidget> back(over);
    box.exec();
    if (back)
        back->activateWindow();
    return false;
}

bool openWebPage(const std::string &url, QWidget *owner)
{
    return openWebPage(QUrl(QString::fromStdString(url)), owner);
}

} // namespace vt
