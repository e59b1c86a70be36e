#pragma once
// The error log "userdata/error.log" under the working folder: one line per entry,
// "(" + date and time + "): " + message + CR LF, GBK bytes. Safe from many threads at once:
// each line goes out in one append, so no line is lost or torn.
//
// Every line is encoded here, whatever text it was given: wide text as GBK (a character GBK
// lacks becomes "?"), narrow text read as the GBK it is in the terminal (bytes that are no GBK
// become "?"), an exception's text as the UTF-8 it carries. So the whole file reads as GBK.
#include <QStringView>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace vt {

// Appends one line, making the log's folder when it is missing (wherever the terminal was
// started). A write that fails (full disk, quota, size limit) loses the line and is reported
// once, until a line goes through again.
void appendErrorLog(QStringView message);
void appendErrorLog(std::string_view message);
// tag (narrow text) followed by the exception's text.
void appendErrorLog(std::string_view tag, const std::exception &cause);
// The log path (default "userdata/error.log", relative to the working folder).
std::string errorLogPath();
// Tests point the log elsewhere; empty restores the default.
void setErrorLogPath(const std::string &path);
// Empties the log when it is larger than maxBytes (done once at sign-in).
void truncateErrorLogIfLarger(long long maxBytes);
// "yyyy-MM-dd HH:mm:ss" of now; the time is left out at exactly midnight, as the log always did.
std::string errorLogTimeText();

// Runs step; when it throws, whatever it throws, the label goes to the log as one line and the
// caller goes on (false). A failure that needs more than its line is caught where it happens.
template <typename Step>
bool logged(std::string_view label, Step &&step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        appendErrorLog(label);
        return false;
    }
}
// The same for a label in two parts (a view's prefix and the step's own tag), joined only when
// the step fails, so a step on a paint or a worker pass builds no text.
template <typename Step>
bool logged(std::string_view prefix, std::string_view label, Step &&step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        std::string line;
        line.reserve(prefix.size() + label.size());
        line.append(prefix).append(label);
        appendErrorLog(line);
        return false;
    }
}

} // namespace vt
