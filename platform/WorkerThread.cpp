#include "platform/WorkerThread.h"

#include "platform/ErrorLog.h"
#include "platform/ThreadChecks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <cxxabi.h>
#include <pthread.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <mutex>

TStopToken::TStopToken() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TStopToken::~TStopToken()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TStopToken::Raise()
{
    raised_.store(true, std::memory_order_release);
    if (fd_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }
}

void TStopToken::Reset()
{
    raised_.store(false, std::memory_order_release);
    if (fd_ >= 0) {
        uint64_t count = 0;
        (void)!::read(fd_, &count, sizeof count); // zeroes the counter: no longer readable
    }
}

namespace {
thread_local const TStopToken *currentStopToken = nullptr;
}

const TStopToken *CurrentStopToken()
{
    return currentStopToken;
}

struct TWorkerThread::Shared {
    std::mutex mutex;
    TStopToken stop;
    std::condition_variable cv;
    std::atomic<bool> runFlag{false};
    std::atomic<bool> running{false};
    bool woken = false;               // a Wake not yet taken by a Nap (under mutex)
    std::atomic<bool> onScreen{true}; // the on-screen gate; true while nothing is followed
    QPointer<QObject> onScreenWatch;  // what follows the gate's view (GUI thread only)
    // The pending hand-over: set by the worker, taken by whoever serves it on the GUI thread.
    std::function<void()> step;
    bool stepPending = false; // step waits to be taken
    bool stepDone = false;    // step was served (or skipped); result below
    std::exception_ptr stepError;
    unsigned long long stepSerial = 0;

    // Serves the pending step, if any. Called with the lock held; runs the step unlocked.
    void serveLocked(std::unique_lock<std::mutex> &lock)
    {
        if (!stepPending)
            return;
        stepPending = false;
        auto fn = std::move(step);
        step = nullptr;
        lock.unlock();
        std::exception_ptr err;
        try {
            fn();
        } catch (...) {
            err = std::current_exception();
        }
        lock.lock();
        stepError = err;
        stepDone = true;
        cv.notify_all();
    }
};

namespace {

// A short name for the thread (top, perf and debuggers show it): the class or function whose
// lambda is the body, such as "TFrm_KX" or "StartFastRefres".
std::string threadNameOf(const std::type_info &body)
{
    int status = 0;
    char *text = abi::__cxa_demangle(body.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : "worker";
    std::free(text);
    if (const auto paren = name.find('('); paren != std::string::npos)
        name.resize(paren);
    if (const auto colons = name.find("::"); colons != std::string::npos)
        name.resize(colons);
    if (const auto space = name.rfind(' '); space != std::string::npos)
        name.erase(0, space + 1);
    if (name.empty() || name.front() == '{')
        name = "worker";
    name.resize(std::min<size_t>(name.size(), 15)); // the system's limit
    return name;
}

} // namespace

// Follows one view's visibility into a worker's on-screen gate (lives on the view, GUI thread).
class TOnScreenWatch : public QObject {
public:
    TOnScreenWatch(QWidget *view, std::shared_ptr<TWorkerThread::Shared> shared)
        : QObject(view), view_(view), shared_(std::move(shared))
    {
        setObjectName(QStringLiteral("OnScreenWatch"));
        view->installEventFilter(this);
        follow();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends Show and Hide to a widget also when a parent of it is shown or hidden.
        if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            follow();
        return false;
    }

private:
    void follow()
    {
        const bool visible = view_ && view_->isVisible();
        std::lock_guard lock(shared_->mutex);
        if (shared_->onScreen.exchange(visible) != visible && visible) {
            shared_->woken = true; // a nap that began before the hide ends too: the view is current at once
            shared_->cv.notify_all();
        }
    }

    QPointer<QWidget> view_;
    std::shared_ptr<TWorkerThread::Shared> shared_;
};

bool IsGuiThread()
{
    auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

TWorkerThread::TWorkerThread(Body body) : body_(std::move(body)), shared_(std::make_shared<Shared>()) {}

TWorkerThread::~TWorkerThread()
{
    TerminateAndWait();
    if (IsGuiThread())
        delete shared_->onScreenWatch.data();
}

void TWorkerThread::Start()
{
    if (shared_->running.load())
        return;
    if (thread_.joinable())
        thread_.join();
    shared_->stop.Reset();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->woken = false; // a new run makes its first pass at once anyway
    }
    shared_->runFlag.store(true);
    shared_->running.store(true);
    thread_ = std::thread([this, shared = shared_, name = threadNameOf(body_.target_type())] {
        pthread_setname_np(pthread_self(), name.c_str());
        currentStopToken = &shared->stop;
        try {
            body_(*this);
        } catch (const std::exception &e) {
            vt::appendErrorLog("<thread - uncaught> ", e);
        } catch (...) {
            vt::appendErrorLog("<thread - uncaught>");
        }
        currentStopToken = nullptr;
        std::lock_guard lock(shared->mutex);
        shared->running.store(false);
        shared->cv.notify_all();
    });
}

void TWorkerThread::Terminate()
{
    std::lock_guard lock(shared_->mutex);
    shared_->runFlag.store(false);
    shared_->stop.Raise();
    shared_->cv.notify_all();
}

void TWorkerThread::TerminateAndWait()
{
    Terminate();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach(); // the body stops itself: it ends on its own once it returns
        return;
    }
    {
        std::unique_lock lock(shared_->mutex);
        while (shared_->running.load()) {
            // Only the GUI thread may run steps; any other waiter just waits.
            if (shared_->stepPending && IsGuiThread())
                shared_->serveLocked(lock);
            else
                shared_->cv.wait(lock);
        }
    }
    thread_.join();
}

bool TWorkerThread::Terminated() const
{
    return !shared_->runFlag.load();
}

bool TWorkerThread::Running() const
{
    return shared_->running.load();
}

const TStopToken &TWorkerThread::StopToken() const
{
    return shared_->stop;
}

void TWorkerThread::Synchronize(std::function<void()> step)
{
    if (!step)
        return;
    if (IsGuiThread()) {
        step();
        return;
    }
    auto shared = shared_;
    std::unique_lock lock(shared->mutex);
    shared->step = std::move(step);
    shared->stepPending = true;
    shared->stepDone = false;
    shared->stepError = nullptr;
    const auto serial = ++shared->stepSerial;
    // The queued call holds the shared state, so it is harmless after this object is gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, serial] {
            std::unique_lock l(shared->mutex);
            if (shared->stepSerial == serial)
                shared->serveLocked(l);
        },
        Qt::QueuedConnection);
    shared->cv.notify_all(); // a GUI thread already waiting in TerminateAndWait serves it
    shared->cv.wait(lock, [&] { return shared->stepDone; });
    auto err = shared->stepError;
    shared->stepError = nullptr;
    lock.unlock();
    if (err)
        std::rethrow_exception(err);
}

bool TWorkerThread::WaitSlices(int sliceMs, int count)
{
    const long long total = static_cast<long long>(std::max(sliceMs, 0)) * std::max(count, 0);
    std::unique_lock lock(shared_->mutex);
    shared_->cv.wait_for(lock, std::chrono::milliseconds(total), [&] { return !shared_->runFlag.load(); });
    return shared_->runFlag.load();
}

void TWorkerThread::Wake()
{
    std::lock_guard lock(shared_->mutex);
    shared_->woken = true;
    shared_->cv.notify_all();
}

bool TWorkerThread::Nap(int ms)
{
    std::unique_lock lock(shared_->mutex);
    shared_->cv.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                         [&] { return !shared_->runFlag.load() || shared_->woken; });
    shared_->woken = false;
    return shared_->runFlag.load();
}

void TWorkerThread::FollowOnScreen(QWidget *view)
{
    VT_ASSERT_GUI_THREAD();
    if (!view)
        return;
    delete shared_->onScreenWatch.data(); // the newest view counts
    shared_->onScreenWatch = new TOnScreenWatch(view, shared_);
}

bool TWorkerThread::OnScreen() const
{
    return shared_->onScreen.load();
}

bool TWorkerThread::WaitOnScreen()
{
    std::unique_lock lock(shared_->mutex);
    if (!shared_->onScreen.load()) {
        shared_->cv.wait(lock, [&] { return !shared_->runFlag.load() || shared_->onScreen.load(); });
        shared_->woken = false; // the show's wake is this return: the pass it asks for comes now
    }
    return shared_->runFlag.load();
}
