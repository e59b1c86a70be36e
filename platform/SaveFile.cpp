#include "platform/SaveFile.h"

#include "platform/ErrorLog.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vt {

namespace {

std::mutex &listenerMutex()
{
    static std::mutex m;
    return m;
}
SaveFailureListener &listenerSlot()
{
    static SaveFailureListener l;
    return l;
}

// Closes the descriptor and removes the temporary file unless the rename took it.
struct TempFile {
    int fd = -1;
    std::string path;
    bool renamed = false;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.empty() && !renamed)
            ::unlink(path.c_str());
    }
};

} // namespace

SaveResult saveFileReplacing(const QString &path, std::string_view bytes, LinkAtPath links)
{
    if (path.isEmpty())
        return {ENOENT};
    QString target = path;
    const QFileInfo info(path);
    if (links == LinkAtPath::Follow && info.isSymLink() && info.exists())
        target = info.canonicalFilePath();
    const std::string native = QFile::encodeName(target).toStdString();
    struct stat old {};
    // Replacing: the rename below takes the link's own place, and the file it pointed at lends
    // nothing, not even its mode.
    const bool existed = links == LinkAtPath::Follow ? ::stat(native.c_str(), &old) == 0
                                                     : ::lstat(native.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    TempFile tmp;
    std::string pattern = native + ".XXXXXX";
    tmp.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (tmp.fd < 0)
        return {errno};
    tmp.path = pattern;
    if (::fchmod(tmp.fd, existed ? (old.st_mode & 07777) : 0644) != 0)
        return {errno};
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(tmp.fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {n < 0 ? errno : EIO};
        p += n;
        left -= size_t(n);
    }
    // On disk before the rename: a crash then leaves the old file or the new one, never a cut one.
    if (::fsync(tmp.fd) != 0)
        return {errno};
    const int fd = tmp.fd;
    tmp.fd = -1;
    if (::close(fd) != 0)
        return {errno};
    if (::rename(tmp.path.c_str(), native.c_str()) != 0)
        return {errno};
    tmp.renamed = true;
    return {};
}

bool makeFolderOf(const char *filePath)
{
    char folder[4096];
    size_t n = 0;
    while (filePath[n] != '\0' && n < sizeof folder - 1) {
        folder[n] = filePath[n];
        ++n;
    }
    if (filePath[n] != '\0')
        return false; // longer than any path this is used for
    while (n > 0 && folder[n - 1] != '/')
        --n; // the file's name
    while (n > 1 && folder[n - 1] == '/')
        --n;
    if (n == 0)
        return true; // a file in the working folder
    folder[n] = '\0';
    for (size_t i = 1; i <= n; ++i) {
        if (i < n && folder[i] != '/')
            continue;
        const char at = folder[i];
        folder[i] = '\0';
        // One that is there already fails harmlessly. A level that is no folder afterwards stops
        // the walk with its reason: the folders below it cannot be made, and the reason a caller
        // tells the user is this one (a read-only folder, a file of that name), not theirs.
        if (::mkdir(folder, 0777) != 0) {
            const int why = errno;
            struct stat st {};
            if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
                const int missing = errno;
                struct stat link {};
                // A symbolic link of that name whose target is not there (or a loop of them) is
                // no file of that name: it is told as what it is.
                if (why == EEXIST && ::lstat(folder, &link) == 0 && S_ISLNK(link.st_mode) && !S_ISDIR(st.st_mode))
                    errno = missing == ELOOP ? ELOOP : missing == ENOENT ? ENOLINK : ENOTDIR;
                else
                    errno = why == EEXIST ? ENOTDIR : why;
                return false;
            }
        }
        folder[i] = at;
    }
    struct stat st {};
    if (::stat(folder, &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    errno = ENOTDIR;
    return false;
}

int openForAppendMakingFolder(const char *filePath)
{
    const auto open = [filePath] { return ::open(filePath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644); };
    int fd = open();
    if (fd < 0 && errno == ENOENT && makeFolderOf(filePath))
        fd = open();
    return fd;
}

QString saveErrorText(int error)
{
    switch (error) {
    case 0: return {};
    case EFBIG: return QStringLiteral("文件超过了系统允许的大小（文件大小限制或磁盘配额）");
    case ENOSPC: return QStringLiteral("磁盘空间已满");
#ifdef EDQUOT
    case EDQUOT: return QStringLiteral("磁盘配额已用完");
#endif
    case EACCES:
    case EPERM: return QStringLiteral("没有写入这个文件夹的权限");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case ENOENT: return QStringLiteral("文件夹不存在");
    case ENOTDIR: return QStringLiteral("路径中有一个同名的文件，不是文件夹");
    case ENOLINK: return QStringLiteral("路径中有一个同名的符号链接，它指向的位置不存在");
    case ELOOP: return QStringLiteral("路径中的符号链接互相指向，形成了循环");
    case EIO: return QStringLiteral("磁盘读写出错");
    default: return QStringLiteral("系统错误 %1（%2）").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

void reportSaveFailure(const QString &path, int error)
{
    const bool isLog = QFileInfo(path).absoluteFilePath() ==
                       QFileInfo(QFile::decodeName(QByteArray::fromStdString(errorLogPath()))).absoluteFilePath();
    if (isLog) {
        // Nowhere else to write it down.
        std::fprintf(stderr, "error log not written: %s: %s\n", QFile::encodeName(path).constData(), std::strerror(error));
    } else {
        // The system's reason comes in the locale's encoding (UTF-8 on a Chinese desktop).
        appendErrorLog(QStringLiteral("<save failed> %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    SaveFailureListener listener;
    {
        std::lock_guard lock(listenerMutex());
        listener = listenerSlot();
    }
    if (listener)
        listener(path, saveErrorText(error));
}

void setSaveFailureListener(SaveFailureListener listener)
{
    std::lock_guard lock(listenerMutex());
    listenerSlot() = std::move(listener);
}

void ignoreFileSizeSignal()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGXFSZ, &sa, nullptr);
}

} // namespace vt
