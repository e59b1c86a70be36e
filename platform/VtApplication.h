#pragma once
// The application object: an exception that escapes an event handler is written to the error
// log as its class name, a blank and its message, and the program goes on (nothing is shown).
// A file that cannot be saved is shown to the user (see SaveFile.h): one warning window that
// lists each such file once, with the reason; a write past the file-size limit fails instead of
// ending the process.
#include <QApplication>
#include <QPointer>
#include <QSet>

class QMessageBox;

#include <exception>
#include <string>

namespace vt {

class VtApplication : public QApplication {
public:
    VtApplication(int &argc, char **argv);
    ~VtApplication() override;
    bool notify(QObject *receiver, QEvent *event) override;

    // The warning window of failed saves while it is open (tests look at it).
    QMessageBox *saveFailureBox() const;
    // The window it opens over: the active window, else the largest one on show; null when none.
    QWidget *saveFailureOwner() const;

private:
    void showSaveFailure(const QString &path, const QString &reason);
    QPointer<QMessageBox> SaveFailureBox;
    QSet<QString> ToldPaths;
};

// Loads Qt's own Chinese translations (qtbase_zh_CN), so standard dialog buttons read
// 确定 / 取消. False when the translation files are not installed (the texts stay English).
bool installQtTranslations();

// "ClassName message" for the error log.
QString exceptionLogText(const std::exception &e);
// Logs the exception currently being handled (call inside a catch block).
void logCurrentException();

} // namespace vt
