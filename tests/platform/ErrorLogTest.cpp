// Every line of the error log is GBK, whatever text reached it: read back strictly as GBK (as
// `iconv -f GBK -t UTF-8` reads it), the file gives the text each writer meant.
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/WorkerThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iconv.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// The bytes as GBK, refusing any byte sequence that is none.
std::optional<QString> strictGbk(const std::string &bytes)
{
    // With neither //IGNORE nor //TRANSLIT in the names, iconv stops with an error at a byte
    // sequence that is not GBK.
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == iconv_t(-1))
        return std::nullopt;
    // A GBK character of one or two bytes becomes at most three bytes of UTF-8, so three times the
    // input is enough; the 4 keeps the buffer from being empty for empty input.
    std::string out(bytes.size() * 3 + 4, '\0');
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    // A character cut off at the end also makes iconv return -1, so a half-written last character
    // counts as a failure.
    const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    // outLeft is the part of the buffer iconv did not fill; without the cut the text would end in
    // null characters and the endsWith checks would fail.
    out.resize(out.size() - outLeft);
    return QString::fromStdString(out);
}

// Throws from an event handler, which the application's handler logs.
class Thrower : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("没有写入这个文件夹的权限");
        return QObject::event(e);
    }
};

// Each row writes by a different route into a log file of its own, so one row's line cannot be
// taken for another's. The file's bytes are then decoded strictly and compared with the text
// meant. The last row gives a lone 0x81, a lead byte without its second byte, and expects "?" in
// its place.
TEST(ErrorLogText, EveryLineReadsAsGbkWhateverTheWriterGaveIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::runtime_error cause("cannot write /home/交易员/cfg/set_icon.ini: 没有写入这个文件夹的权限");
    const struct {
        const char *label;
        std::function<void()> write;
        QString meant; // the line's message as its writer meant it
    } rows[] = {
        {"wide text", [] { vt::appendErrorLog(QStringLiteral("<x> 文件夹不存在")); }, QStringLiteral("<x> 文件夹不存在")},
        {"narrow GBK text", [] { vt::appendErrorLog(vt::gbk("<x> 螺纹钢 rb2405")); }, QStringLiteral("<x> 螺纹钢 rb2405")},
        {"a tag and an exception's text", [&] { vt::appendErrorLog("<login - button login> 14 ", cause); },
         QStringLiteral(
             "<login - button login> 14 cannot write /home/交易员/cfg/set_icon.ini: 没有写入这个文件夹的权限")},
        {"an exception that escapes an event handler",
         [] {
             Thrower t;
             QEvent ev(QEvent::User);
             QCoreApplication::sendEvent(&t, &ev);
         },
         QStringLiteral("std::runtime_error 没有写入这个文件夹的权限")},
        {"an exception that escapes a worker",
         [] {
             TWorkerThread worker([](TWorkerThread &) { throw std::runtime_error("磁盘空间已满"); });
             worker.Start();
             // The file is read as soon as the row returns, so the worker must have finished, its
             // line written, before this lambda ends.
             worker.TerminateAndWait();
         },
         QStringLiteral("<thread - uncaught> 磁盘空间已满")},
        {"narrow bytes that are no GBK", [] { vt::appendErrorLog(std::string("<x> \x81")); }, QStringLiteral("<x> ?")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const QString path = dir.filePath(QString::fromLatin1(r.label) + ".log");
        vt::setErrorLogPath(path.toStdString());
        r.write();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const std::string bytes = f.readAll().toStdString();
        const std::optional<QString> text = strictGbk(bytes);
        if (!text) {
            ADD_FAILURE() << "not GBK: " << bytes;
            // Going on to the next row, where an ASSERT would leave the test, lets one run show
            // every route that writes bad bytes.
            continue;
        }
        // The comparison begins at the "): " before the message, so the varying start of the line
        // is not held to any value.
        EXPECT_TRUE(text->endsWith(QStringLiteral("): ") + r.meant + QStringLiteral("\r\n"))) << text->toStdString();
        // One line end in the whole file means the message was written once and was not split.
        EXPECT_EQ(text->count(QStringLiteral("\r\n")), 1) << text->toStdString();
    }
    // Takes the log off the temporary folder, which is deleted when dir goes out of scope.
    vt::setErrorLogPath({});
}

// A step that fails writes its label, exactly, as one line whatever it throws, and the caller goes
// on; a step that runs through writes nothing.
TEST(ErrorLogText, ALoggedStepWritesItsLabelOnlyWhenItFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *label;
        std::function<bool()> run;
        // What vt::logged must return: true when the step ran through, false when it threw.
        bool ran;
        QString line; // empty: no line
    } rows[] = {
        {"a step that runs through", [] { return vt::logged("<x - step>", [] {}); }, true, {}},
        {"a standard exception",
         [] { return vt::logged("<kline - thread fb> 02", [] { throw std::out_of_range("7"); }); }, false,
         QStringLiteral("<kline - thread fb> 02")},
        {"something that is no exception", [] { return vt::logged("<qjt - adapt chart>", [] { throw 3; }); }, false,
         QStringLiteral("<qjt - adapt chart>")},
        {"a label in two parts", [] { return vt::logged("<kline - ", "draw ylzc>", [] { throw std::bad_alloc(); }); },
         false, QStringLiteral("<kline - draw ylzc>")},
        {"a label in two parts, the step through", [] { return vt::logged("<kline - ", "draw ylzc>", [] {}); }, true, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const QString path = dir.filePath(QString::fromLatin1(r.label) + ".log");
        vt::setErrorLogPath(path.toStdString());
        // One row throws an int, which a handler for std::exception alone would let through; it
        // would then escape here and fail the test.
        EXPECT_EQ(r.run(), r.ran);
        QFile f(path);
        // A file that cannot be opened counts as empty text, since a step that runs through may
        // leave no file at all. The expected labels are plain ASCII, so reading them as UTF-8
        // gives the same text as GBK.
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        if (r.line.isEmpty()) {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            continue;
        }
        // The line must end right after the label: the "7" carried by the out_of_range exception
        // must not follow it.
        EXPECT_TRUE(text.endsWith(QStringLiteral("): ") + r.line + QStringLiteral("\r\n"))) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("\r\n")), 1) << text.toStdString();
    }
    vt::setErrorLogPath({});
}

} // namespace
