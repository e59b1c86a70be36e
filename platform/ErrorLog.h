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

} // namespace vt
