/*
 * Appends dated lines to the error log, each through its own open, write and close. The
 * narrow-text and exception overloads convert to UTF-16 and end in the wide-text one, which
 * encodes the whole line as GBK. The path is shared state behind a mutex and is copied out for
 * each use, so no file operation runs under the lock.
 */
#include "platform/ErrorLog.h"

#include "platform/Gbk.h"
#include "platform/SaveFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>

namespace vt {

namespace {
// A function-local static is built at first use, so the log also works from another file's static
// initialisers.
std::mutex &pathMutex()
{
    static std::mutex m;
    return m;
}
std::string &pathOverride()
{
    static std::string p;
    return p;
}
} // namespace

std::string errorLogPath()
{
    std::lock_guard lock(pathMutex());
    return pathOverride().empty() ? std::string("userdata/error.log") : pathOverride();
}

void setErrorLogPath(const std::string &path)
{
    std::lock_guard lock(pathMutex());
    pathOverride() = path;
}

std::string errorLogTimeText()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0 && ms == 0)
        std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    else
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void appendErrorLog(QStringView message)
{
    std::string line;
    // GBK needs at most two bytes per UTF-16 unit; the 32 cover the date, brackets and line end,
    // 25 bytes at most.
    line.reserve(size_t(message.size()) * 2 + 32);
    line += '(';
    line += errorLogTimeText();
    line += "): ";
    line += utf16ToGbk(message);
    line += "\r\n";
    const std::string path = errorLogPath();
    // O_APPEND makes each single write land whole at the end, across threads and processes.
    const int fd = openForAppendMakingFolder(path.c_str());
    if (fd < 0)
        return;
    const char *p = line.data();
    size_t left = line.size();
    int error = 0;
    // A short write goes on with the rest of the line, and an interrupted one is repeated. A write
    // of 0 bytes counts as EIO, since retrying it could loop forever.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    // A log that stops taking lines (full disk, quota, size limit) is told once, not per line.
    static std::atomic<bool> failing{false};
    // exchange returns the earlier state, so of several threads failing together just one reports.
    if (error == 0)
        failing.store(false, std::memory_order_relaxed);
    else if (!failing.exchange(true, std::memory_order_relaxed))
        reportSaveFailure(QFile::decodeName(QByteArray::fromStdString(path)), error);
}

void appendErrorLog(std::string_view message)
{
    appendErrorLog(QStringView(gbkToUtf16(message)));
}

void appendErrorLog(std::string_view tag, const std::exception &cause)
{
    // The tag is GBK and the exception text UTF-8, so each is decoded by itself before they are
    // joined.
    appendErrorLog(QStringView(gbkToUtf16(tag) + QString::fromUtf8(cause.what())));
}

void truncateErrorLogIfLarger(long long maxBytes)
{
    const std::string path = errorLogPath();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size <= maxBytes)
        return;
    // Without O_CREAT, a log removed since the size check is not made anew.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

} // namespace vt
