#include "app/audit/Allowances.h"

#include <QRegularExpression>

namespace vt::audit {

namespace {

struct Allowed {
    FaultKind kind;
    const char *window; // the window's object name or title, a regular expression ("" any)
    const char *widget; // a regular expression over the widget's path ("" any)
    const char *text;   // a regular expression over the text ("" any)
    const char *reason;
};

// Each entry only with its reason.
const std::vector<Allowed> &table()
{
    static const std::vector<Allowed> entries{};
    return entries;
}

bool matches(const char *pattern, const QString &value)
{
    if (!*pattern)
        return true;
    return QRegularExpression(QString::fromUtf8(pattern)).match(value).hasMatch();
}

} // namespace

QString allowance(const Fault &fault)
{
    for (const Allowed &a : table())
        if (a.kind == fault.kind && (matches(a.window, fault.windowName) || matches(a.window, fault.window)) &&
            matches(a.widget, fault.widget) && matches(a.text, fault.text))
            return QString::fromUtf8(a.reason);
    return QString();
}

} // namespace vt::audit
