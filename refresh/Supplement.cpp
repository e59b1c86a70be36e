#include "refresh/Supplement.h"

#include "data/Datafetcher.h"
#include "data/Supplement.h"
#include "platform/ErrorLog.h"
#include "platform/ThreadChecks.h"
#include "platform/WorkerThread.h"
#include "shell/Main.h"
#include "shell/SupplementCaption.h"

#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// Lives as a child of the main window; its destructor stops a run still going.
class TSupplementRunner : public QObject {
public:
    explicit TSupplementRunner(TForm1 &form) : QObject(&form), Form(form)
    {
        setObjectName(QStringLiteral("SupplementRunner"));
    }
    ~TSupplementRunner() override
    {
        if (Worker)
            Worker->TerminateAndWait();
    }

    bool start(const std::string &kind, std::function<void(bool)> done);
    bool running() const { return Busy.load(); }

private:
    void setProgress(int percent)
    {
        VT_ASSERT_GUI_THREAD();
        if (Form.scGPCircledProgressBar1)
            Form.scGPCircledProgressBar1->setValue(percent);
    }
    void finish(TSupplementResult result, const std::string &kind, const std::function<void(bool)> &done, int status);
    void tell(const QString &text); // a plain message

    TForm1 &Form;
    std::unique_ptr<TWorkerThread> Worker;
    std::atomic<bool> Busy{false};
    unsigned Generation = 0; // GUI thread only: which run the panel shows
    std::string Running;     // GUI thread only: the kind of the run going (or gone last)
};

TSupplementRunner &runner(TForm1 &form)
{
    if (auto *r = form.findChild<TSupplementRunner *>(QStringLiteral("SupplementRunner"), Qt::FindDirectChildrenOnly))
        return *r;
    return *new TSupplementRunner(form);
}

bool TSupplementRunner::start(const std::string &kind, std::function<void(bool)> done)
{
    VT_ASSERT_GUI_THREAD();
    if (Busy.exchange(true)) {
        // Nothing starts; a caller that stopped its own workers gets them back at once, and the
        // user hears why nothing happened.
        if (done)
            done(false);
        tell(SupplementBusyText(Running));
        return false;
    }
    Running = kind;
    if (Worker)
        Worker->TerminateAndWait(); // the previous run's body has ended; join its thread
    ++Generation;
    if (Form.scGPCircledProgressBar1)
        Form.scGPCircledProgressBar1->setFormat(QStringLiteral("数据处理中..."));
    if (Form.Panel_Progress) {
        Form.Panel_Progress->show();
        Form.Panel_Progress->raise();
    }
    setProgress(0);
    TForm1 &form = Form;
    Worker = std::make_unique<TWorkerThread>([this, &form, kind, done](TWorkerThread &self) {
        // The supplement's own HTTP client, so it never waits behind the refresh threads.
        std::unique_ptr<TDataFetcher> http;
        MakeDataFetcher(http, "127.0.0.1", 80, "http", 5000);
        TSupplementResult result = TSupplementResult::NotDownloaded;
        int status = 0;
        try {
            result = RunSupplement(
                form, *http, kind,
                [&](int percent) {
                    if (!self.Terminated())
                        self.Synchronize([this, percent] { setProgress(percent); });
                },
                &status);
        } catch (const std::exception &e) {
            vt::appendErrorLog("<main - LoadDate_HTTP_Once > -02 ", e);
        }
        if (self.Terminated())
            return; // the window is going away: no message, no follow-up
        self.Synchronize([this, result, kind, done, status] { finish(result, kind, done, status); });
    });
    Worker->Start();
    return true;
}

void TSupplementRunner::finish(TSupplementResult result, const std::string &kind, const std::function<void(bool)> &done,
                               int status)
{
    VT_ASSERT_GUI_THREAD();
    Busy = false;
    if (result == TSupplementResult::Ok && Form.Panel_Progress && Form.scGPCircledProgressBar1) {
        // The panel says the run has finished, then goes; a newer run keeps it.
        setProgress(100);
        Form.scGPCircledProgressBar1->setFormat(SupplementDoneText(kind));
        const unsigned run = Generation;
        QTimer::singleShot(SupplementDoneNoteMs, this, [this, run] {
            if (run == Generation && !Busy && Form.Panel_Progress)
                Form.Panel_Progress->hide();
        });
    } else if (Form.Panel_Progress) {
        Form.Panel_Progress->hide();
    }
    tell(SupplementFailureText(result, kind, status));
    if (done)
        done(result == TSupplementResult::Ok);
}

void TSupplementRunner::tell(const QString &text)
{
    if (text.isEmpty())
        return;
    if (Form.Hooks.Message)
        Form.Hooks.Message(text);
    else
        QMessageBox::warning(&Form, QStringLiteral("补充数据"), text);
}

} // namespace

bool StartSupplement(TForm1 &form, const std::string &kind, std::function<void(bool ok)> done)
{
    return runner(form).start(kind, std::move(done));
}

bool SupplementRunning(TForm1 &form)
{
    return runner(form).running();
}

QString SupplementFailureText(TSupplementResult result, const std::string &kind, int status)
{
    // Named as the user chose it: the menu item's caption, never the kind's file name.
    const QString item = SupplementCaption(kind);
    switch (result) {
    case TSupplementResult::Ok: return {};
    case TSupplementResult::NotDownloaded:
        return QStringLiteral("%1失败：无法从服务器下载数据，请检查网络后重试。").arg(item);
    case TSupplementResult::NotFound: return QStringLiteral("%1失败：服务器上没有这份数据，数据未作更改。").arg(item);
    case TSupplementResult::ServerError:
        return QStringLiteral("%1失败：服务器拒绝了请求（HTTP 状态 %2），数据未作更改，请稍后重试。").arg(item).arg(status);
    case TSupplementResult::RedirectRefused:
        return QStringLiteral("%1失败：服务器把请求转到了本机或本地网络的地址，为安全起见没有跟随，数据未作更改。").arg(item);
    case TSupplementResult::BadReply: return QStringLiteral("%1失败：服务器的应答格式不正确，数据未作更改。").arg(item);
    case TSupplementResult::BadStream:
        return QStringLiteral("%1失败：服务器返回的数据不完整或已损坏，数据未作更改。").arg(item);
    case TSupplementResult::TooLarge:
        return QStringLiteral("%1失败：服务器返回的数据大得不合常理，未载入，数据未作更改。").arg(item);
    case TSupplementResult::NoParser: return QStringLiteral("%1：数据已下载，本软件不保存此类数据。").arg(item);
    }
    return {};
}

QString SupplementBusyText(const std::string &running)
{
    return QStringLiteral("%1正在进行，请等它完成后再补充数据。").arg(SupplementCaption(running));
}

QString SupplementDoneText(const std::string &kind)
{
    return SupplementCaption(kind) + QStringLiteral("完成");
}

void InstallSupplement(TForm1 &form)
{
    form.Hooks.SupplementDownload = [](TForm1 &f, const std::string &kind, std::function<void(bool)> done) {
        StartSupplement(f, kind, std::move(done));
    };
}
