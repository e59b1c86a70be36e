#pragma once
// The screen's scale factor and the fonts the views name.
#include <QFont>
#include <QString>

namespace vt {

// Logical pixels per inch of the primary screen divided by 96 (1.0 without a screen).
double screenScale();
// Scale for a given logical DPI, in single precision as the views expect (96 -> 1.0, 144 -> 1.5).
double scaleOfDpi(double logicalDpi);

// An installed CJK font family ("WenQuanYi Micro Hei" where installed), or "" when none is found.
QString cjkFontFamily();
// The family to use for a name the views give: "宋体", "微软雅黑", "SimSun", "Microsoft YaHei"
// and "新宋体" map to cjkFontFamily(); other names stay.
QString mapFontFamily(const QString &family);
// Registers the mapping as font substitutions, so QFont("宋体") finds the CJK font. Call once
// after the application object exists.
void installFontSubstitutions();
// A font of the named family (mapped) and point size.
QFont uiFont(const QString &family, int pointSize);

} // namespace vt
