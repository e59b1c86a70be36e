#pragma once
// What the benches that run the whole terminal share: the local data server started as a process
// of its own on a demo root (its memory is not the terminal's), a copy of the demo user database
// whose server row points at it, and the sign-in a user makes through the login dialog the main
// window's login step shows.
#include "account/Login.h"
#include "shell/Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <sys/prctl.h>

namespace vtbench {

// Starts vt-dataserver on root (extra: --live and the like) and points the user database dbFile
// at it; userDbIni gets the settings file the terminal's wiring reads (VT_USERDB_INI). The
// server ends with the process that started it: a first_run child leaves by _Exit, past every
// destructor, and a live market would go on rewriting the files.
inline bool startDemoServer(QProcess &server, const QString &root, const QString &dbFile, const QStringList &extra,
                            QString &userDbIni)
{
    const QString tools = QCoreApplication::applicationDirPath() + "/../tools/";
    server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server.start(tools + "dataserver/vt-dataserver",
                 QStringList{"--root", root, "--http-port", "0", "--tcp-port", "0", "--udp-port", "0"} + extra);
    if (!server.waitForReadyRead(20000))
        return false;
    const QString line = QString::fromUtf8(server.readAllStandardOutput());
    const auto m = QRegularExpression("http (\\d+) tcp (\\d+) udp (\\d+)").match(line);
    if (!m.hasMatch())
        return false;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "bench-setup");
        d.setDatabaseName(dbFile);
        if (!d.open())
            return false;
        QSqlQuery q(d);
        q.exec(QString("UPDATE glo_info SET urlstr = '127.0.0.1:%1', ipstr = '127.0.0.1:%2:%3'")
                   .arg(m.captured(1), m.captured(3), m.captured(2)));
    }
    QSqlDatabase::removeDatabase("bench-setup");
    QFile ini(QFileInfo(dbFile).absolutePath() + "/userdb.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[userdb]\ndriver=sqlite\ndatabase=" + QFileInfo(dbFile).fileName().toUtf8() + "\n");
    userDbIni = ini.fileName();
    return true;
}

// Notes the first paint of a widget; the loop that waits for it returns after the paint is done.
struct PaintWatch : QObject {
    QWidget *watched = nullptr;
    bool painted = false;
    std::function<void()> onFirstPaint;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == watched && e->type() == QEvent::Paint && !painted) {
            painted = true;
            if (onFirstPaint)
                QTimer::singleShot(0, this, onFirstPaint); // after this paint
        }
        return false;
    }
};

// Runs the main window's login step (FormCreate, which shows the login dialog modally): once the
// dialog has painted and sat idle for typingMs, as while a user types, the demo user's entries
// and the click; clicked runs just before the click, afterClick once its handler has returned.
// True when the sign-in reached the main window.
inline bool signInThroughDialog(TForm1 &form, int typingMs, const std::function<void()> &clicked = {},
                                const std::function<void()> &afterClick = {})
{
    PaintWatch dialogWatch;
    QTimer finder;
    finder.setInterval(1);
    QObject::connect(&finder, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TFrm_Login *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        finder.stop();
        dialogWatch.watched = dialog;
        dialogWatch.onFirstPaint = [&, dialog] {
            QTimer::singleShot(typingMs, dialog, [&, dialog] {
                dialog->Edit_UserName->setText("demo");
                dialog->Edit_Password->setText("demo8888");
                dialog->CheckBox_FX->setChecked(true);
                if (clicked)
                    clicked();
                dialog->Button_LoginClick();
                if (afterClick)
                    afterClick();
            });
        };
        dialog->installEventFilter(&dialogWatch);
        dialog->update();
    });
    finder.start();
    const bool signedIn = form.FormCreate();
    finder.stop();
    return signedIn;
}

} // namespace vtbench
