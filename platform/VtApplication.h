#pragma once
// The application object: an exception that escapes an event handler is written to the error
// log as its class name, a blank and its message, and the program goes on (nothing is shown).
#include <QApplication>

#include <exception>
#include <string>

namespace vt {

class VtApplication : public QApplication {
public:
    VtApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Loads Qt's own Chinese translations (qtbase_zh_CN), so standard dialog buttons read
// 确定 / 取消. False when the translation files are not installed (the texts stay English).
bool installQtTranslations();

// "ClassName message" for the error log.
std::string exceptionLogText(const std::exception &e);
// Logs the exception currently being handled (call inside a catch block).
void logCurrentException();

} // namespace vt
