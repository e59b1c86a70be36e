#pragma once
// Replacing a file whole, and telling someone when that fails. Every save of the terminal
// (settings, downloaded files, pages and groups) goes through saveFileReplacing: the bytes go to a
// temporary file beside the target, which is synced and renamed over it, so a failed write (full
// disk, quota, file-size limit) leaves the old file as it was. A failure is reported with the
// file's path: to the error log, and to the listener the application installs (which tells the
// user). With a file-size limit in force the process must ignore SIGXFSZ, or such a write ends
// the process instead of failing: ignoreFileSizeSignal does that once at start.
#include <QString>

#include <functional>
#include <string_view>

namespace vt {

// errno of the failed step, 0 on success.
struct SaveResult {
    int error = 0;
    bool ok() const { return error == 0; }
};

// What a save does with a symbolic link found at the file's place.
enum class LinkAtPath {
    Follow,  // the file it points at is replaced (settings a user linked elsewhere on purpose)
    Replace, // the link itself is replaced by the file: a downloaded file never writes through a
             // link planted at its place, wherever the link points
};

// Writes bytes to a temporary file in path's folder, syncs it and renames it over path. The
// folder must exist. A new file gets mode 0644, an existing one keeps its mode. A symbolic link
// at path is followed or replaced as links says.
SaveResult saveFileReplacing(const QString &path, std::string_view bytes, LinkAtPath links = LinkAtPath::Follow);

// Makes the missing folders above a file (as "mkdir -p" of its folder); true when its folder is
// there afterwards. The terminal's own files below the working folder (the error log, the
// downloaded code table) go wherever it was started: a write that finds its folder missing makes
// it with this and is tried once more. False with errno set to why the first level that could
// not be made failed (EACCES, EROFS; ENOTDIR for a file of that name). Only mkdir and stat: safe
// in a signal handler.
bool makeFolderOf(const char *filePath);
// Opens a file for appending (O_APPEND, made with mode 0644 when missing), making its folder on
// first need; the descriptor, or -1 with errno set. Safe in a signal handler too.
int openForAppendMakingFolder(const char *filePath);

// The reason in the user's words: "磁盘空间已满" and the like.
QString saveErrorText(int error);

// Logs "<save failed> path: reason" and tells the listener. The log line is left out when the
// failing file is the error log itself.
void reportSaveFailure(const QString &path, int error);

// Told of every failed save, on the thread that saved (path, reason in the user's words).
using SaveFailureListener = std::function<void(const QString &path, const QString &reason)>;
void setSaveFailureListener(SaveFailureListener listener);

// A write past the file-size limit then fails with EFBIG instead of ending the process.
void ignoreFileSizeSignal();

} // namespace vt
