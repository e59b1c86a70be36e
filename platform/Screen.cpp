/*
 * Converts DPI to a scale factor and steers Chinese Windows font names to one installed CJK
 * family. Explicit mapping and Qt's substitution table both take that family from a single cached
 * search; when it finds none, names pass through unchanged and nothing is registered.
 */
#include "platform/Screen.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace vt {

double scaleOfDpi(double logicalDpi)
{
    // The quotient is rounded to float before widening: 100 gives about 1.04166663, not the double
    // 1.04166667.
    return double(float(logicalDpi) / 96.0f);
}

double screenScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? scaleOfDpi(screen->logicalDotsPerInchX()) : 1.0;
}

QString cjkFontFamily()
{
    // Searched once, on the first call, and an empty result is kept too, so the application object
    // must exist by then.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        const char *preferred[] = {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei",  "Noto Sans CJK SC",
                                   "Noto Sans SC",        "Source Han Sans SC", "AR PL UMing CN"};
        // The order of this array decides, not that of the installed families.
        for (const char *p : preferred)
            if (families.contains(QLatin1String(p), Qt::CaseInsensitive))
                return QString::fromLatin1(p);
        for (const QString &f : families)
            if (QFontDatabase::writingSystems(f).contains(QFontDatabase::SimplifiedChinese))
                return f;
        return QString();
    }();
    return family;
}

namespace {
bool isWindowsChineseFont(const QString &family)
{
    static const QString names[] = {QStringLiteral("宋体"),     QStringLiteral("新宋体"),
                                    QStringLiteral("微软雅黑"), QStringLiteral("SimSun"),
                                    QStringLiteral("NSimSun"),  QStringLiteral("Microsoft YaHei")};
    // Whole names only: "simsun" matches, "SimSun-ExtB" does not.
    for (const QString &n : names)
        if (family.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

QString mapFontFamily(const QString &family)
{
    if (isWindowsChineseFont(family)) {
        const QString cjk = cjkFontFamily();
        return cjk.isEmpty() ? family : cjk;
    }
    return family;
}

void installFontSubstitutions()
{
    const QString cjk = cjkFontFamily();
    if (cjk.isEmpty())
        return;
    // Same names as isWindowsChineseFont; keep both lists in step. Qt consults a substitution only
    // when the named family is missing, whereas mapFontFamily replaces it regardless.
    for (const char *name : {"宋体", "新宋体", "微软雅黑", "SimSun", "NSimSun", "Microsoft YaHei"})
        QFont::insertSubstitution(QString::fromUtf8(name), cjk);
}

QFont uiFont(const QString &family, int pointSize)
{
    return QFont(mapFontFamily(family), pointSize);
}

} // namespace vt
