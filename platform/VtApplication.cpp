#include "platform/VtApplication.h"

#include "platform/ErrorLog.h"
#include "platform/SaveFile.h"
#include "platform/StallMonitor.h"
#include "platform/Trace.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QThread>
#include <QTranslator>
#include <QWindow>

#include <cxxabi.h>

#include <chrono>
#include <cstdio>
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

QString exceptionLogText(const std::exception &e)
{
    return QString::fromStdString(demangle(typeid(e).name())) + u' ' + QString::fromUtf8(e.what());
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

VtApplication::VtApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    ignoreFileSizeSignal();
    // Saves fail on any thread; the window is made on this one.
    setSaveFailureListener([this](const QString &path, const QString &reason) {
        QMetaObject::invokeMethod(
            this, [this, path, reason] { showSaveFailure(path, reason); }, Qt::QueuedConnection);
    });
}

VtApplication::~VtApplication()
{
    setSaveFailureListener({});
}

QMessageBox *VtApplication::saveFailureBox() const
{
    return SaveFailureBox.data();
}

void VtApplication::showSaveFailure(const QString &path, const QString &reason)
{
    const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (ToldPaths.contains(file))
        return;
    ToldPaths.insert(file);
    const QString line = file + QStringLiteral("：") + reason;
    if (SaveFailureBox && SaveFailureBox->isVisible()) { // a closed box waits for its deletion
        SaveFailureBox->setText(SaveFailureBox->text() + u'\n' + line);
        return;
    }
    // Not modal: the program goes on, and later failures join the list in the same window.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("文件保存失败"),
                                QStringLiteral("以下文件没有保存，原来的内容保持不变：\n") + line, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // A lost change must be seen: a box without an owner opens wherever the window manager puts
    // it, under the main window, and the next box of the same failure (a sign-in's refused
    // statement) covers it. It belongs to the window the trader works in and stays on top.
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (QWidget *owner = saveFailureOwner()) {
        box->winId(); // the native window, to be given its owner before it maps
        if (QWindow *handle = box->windowHandle())
            handle->setTransientParent(owner->windowHandle());
    }
    SaveFailureBox = box;
    box->show();
    box->raise();
}

QWidget *VtApplication::saveFailureOwner() const
{
    if (QWidget *active = activeWindow())
        return active->window();
    // No window has the focus (the program is in the background): the largest window on show.
    QWidget *best = nullptr;
    for (QWidget *w : topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (!w->isVisible() || !w->windowHandle() || (type != Qt::Window && type != Qt::Dialog) || w == SaveFailureBox)
            continue;
        if (!best || w->width() * w->height() > best->width() * best->height())
            best = w;
    }
    return best;
}

namespace {

// With VT_TRACE set: each event on the GUI thread that held it 15 ms or more, by type, receiver and
// nesting depth (an event that runs a dialog's loop holds the events inside it), so a long stretch
// the stall monitor measures can be taken apart.
class EventTrace {
public:
    EventTrace(QObject *receiver, QEvent *event)
    {
        if (!traceEnabled() || QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        depth_ = ++guiDepth_;
        // Named before the event: a receiver may be deleted inside it.
        class_ = receiver ? receiver->metaObject()->className() : "?";
        type_ = int(event->type());
        start_ = std::chrono::steady_clock::now();
    }
    ~EventTrace()
    {
        if (depth_ == 0)
            return;
        --guiDepth_;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        if (ms.count() < 15)
            return;
        char line[160];
        std::snprintf(line, sizeof line, "event %lld ms: type %d -> %s (depth %d)", (long long)ms.count(), type_,
                      class_, depth_);
        traceMark(line);
    }

private:
    const char *class_ = nullptr;
    int type_ = 0;
    int depth_ = 0;
    std::chrono::steady_clock::time_point start_{};
    static int guiDepth_; // GUI thread only
};
int EventTrace::guiDepth_ = 0;

} // namespace

bool VtApplication::notify(QObject *receiver, QEvent *event)
{
    const StallMonitor::Dispatch watched(receiver, event); // names the event if the GUI thread stalls in it
    const EventTrace traced(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        logCurrentException();
        return false;
    }
}

} // namespace vt
