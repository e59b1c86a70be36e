#pragma once
// Small shared functions: error log, settings files, whole-file access, version string,
// and the text, list and number helpers every layer uses.
//
// Narrow text is std::string (or std::string_view) holding GBK bytes; positions and lengths
// count bytes. Wide text is QString. Numbers are read and written without the locale:
// "." is always the decimal separator.
#include "common/Commtypes.h"
#include "platform/SaveFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

// ---- Error log and files ----

// Appends "(" + date and time + "): " + message + CR LF to "userdata/error.log" (working folder),
// making the folder when it is missing. The line is GBK whatever it is given: narrow text is
// taken as GBK, wide text and an exception's text (UTF-8) are converted.
void WriteErrorLog(std::string_view message);
void WriteErrorLog(QStringView message);
// tag followed by the exception's text.
void WriteErrorLog(std::string_view tag, const std::exception &cause);
// One key of the settings file settingsFolder() + fileName + ".ini"; "" for a missing file,
// section or key, a blank value, or a failed read. The value is trimmed (codes <= 32).
std::string ReadIniString(std::string_view fileName, std::string_view section, std::string_view key);
// Writes one key, creating the settings folder, file and section when needed; saved atomically.
void WriteIniString(std::string_view fileName, std::string_view section, std::string_view key, std::string_view value);
// The file's bytes, or "" for a missing, empty or unreadable file. A relative path counts
// from the working folder; "\" and "//" in the path are read as "/".
std::string ReadTextFile(std::string_view path);
// Replaces the file's content with text (atomically: temporary file, then rename). An empty
// path does nothing; an empty text leaves an empty file.
void WriteFileMapped(std::string_view path, std::string_view text);
// The same for a file the terminal downloaded: a symbolic link at path is replaced by the file
// (and the replacement logged), never written through, wherever it points. Missing folders above
// it are made. Its outcome: errno of the step that failed (a folder that could not be made gives
// its own reason, a read-only folder's or a file's of that name), also reported as every save is.
vt::SaveResult WriteDownloadedFile(std::string_view path, std::string_view text);
// One string of the program's version information ("ProductVersion", "FileVersion"); "" when unknown.
QString GetVersionInfoString(const QString &key);

// ---- Splitting ----

// The line-list split: separators and line breaks (CR LF, CR, LF) end items; a separator at the
// end gives one empty last item, a line break at the end none; items are not trimmed.
// Fills out with views into text (no copies); the fast form for parsers.
void SplitTextView(std::string_view text, std::string_view separator, std::vector<std::string_view> &out);
std::vector<std::string_view> SplitTextView(std::string_view text, std::string_view separator);
// The same split, items as wide text.
QStringList SplitText(std::string_view text, std::string_view separator);
// The same split, items as narrow text.
TTextList SplitToList(std::string_view text, std::string_view separator);
// Lines of a text: breaks are CR LF, CR or LF; a break at the end opens no further line.
void SplitLines(std::string_view text, std::vector<std::string_view> &out);
// Pieces between commas, empty pieces dropped, blanks kept.
TTextList SplitCommaList(std::string_view text);
void SplitCommaView(std::string_view text, std::vector<std::string_view> &out);

// ---- Numbers ----

// The whole item reads as a decimal number ("." separator, optional exponent, blanks around).
bool IsNumberText(std::string_view item);
// Reads a number by the same grammar; false (and out unchanged) when it is none.
bool TryTextToDouble(std::string_view text, double &out);
// The number, or 0 when the text is none.
double TextToDouble(std::string_view text);
std::vector<double> ParseDoubleList(std::string_view text);
// Blanks removed first; each number truncated toward zero.
std::vector<int> ParseIntList(std::string_view text);
// Reads a whole decimal integer (optional sign, blanks around); false when it is none.
bool TryTextToInt(std::string_view text, int &out);
int TextToIntDef(std::string_view text, int def);

// ---- Lists ----

// Appends each non-empty item, followed by "," unless it is the last element; returns target.
std::string &JoinCommaList(const TTextList &list, std::string &target);
std::string &JoinIntList(const std::vector<int> &list, std::string &target);
bool ListContains(std::string_view text, const TTextList &list);
bool ContainsCode(std::string_view text, const TTextList &list);
bool FindInList(const TTextList &list, std::string_view text);
TTextList RemoveFromList(const TTextList &list, std::string_view value);
TTextList &CopyListWithout(TTextList &target, const TTextList &source, std::string_view value);

// ---- Texts ----

// Before / after the first occurrence of separator (byte search); "" as described for each.
std::string TextBefore(std::string_view text, std::string_view separator);
std::string TextAfter(std::string_view text, std::string_view separator);
std::string CharToText(char c);
std::string &AppendText(std::string &target, std::string_view source);
std::string DigitsOfText(std::string_view text);
// A record's time code yyMMddhhmm: exactly ten digits, as every comparison of time codes reads it.
bool IsTimeCode(std::string_view text);
std::string BoolToText01(bool flag);
// "dp" or any code containing "block" (case counts).
bool IsIndexCode(std::string_view code);
// At most 6 bytes, never cutting a double-byte character in half.
std::string TruncateName6(std::string_view text);
// Second line of a grid cell text, without blanks; "" for fewer than two lines.
std::string CellTextToCode(std::string_view cellText);
// Inflates zlib, gzip or raw deflate data; "" for empty, corrupt or truncated input and for
// output beyond 1 GiB.
std::string InflateToText(std::string_view bytes);
inline std::string InflateToText(const QByteArray &bytes)
{
    return InflateToText(std::string_view(bytes.constData(), size_t(bytes.size())));
}
