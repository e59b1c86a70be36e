#include "platform/VtApplication.h"

#include "platform/ErrorLog.h"
#include "platform/StallMonitor.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vt {

namespace {
std::string demangle(const char *name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}
} // namespace

bool installQtTranslations()
{
    if (!QCoreApplication::instance())
        return false;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

std::string exceptionLogText(const std::exception &e)
{
    return demangle(typeid(e).name()) + " " + e.what();
}

void logCurrentException()
{
    try {
        throw;
    } catch (const std::exception &e) {
        appendErrorLog(exceptionLogText(e));
    } catch (...) {
        const std::type_info *t = abi::__cxa_current_exception_type();
        appendErrorLog((t ? demangle(t->name()) : std::string("unknown")) + " ");
    }
}

VtApplication::VtApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VtApplication::notify(QObject *receiver, QEvent *event)
{
    const StallMonitor::Dispatch watched(receiver, event); // names the event if the GUI thread stalls in it
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        logCurrentException();
        return false;
    }
}

} // namespace vt
