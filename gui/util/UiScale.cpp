/*
 * Holds one process-wide UI scale: the display's DPI over 96, divided by Qt's device pixel ratio,
 * never below 1. initUiScale fixes it once, from the primary screen or from given values. scaled
 * and scaleQss then multiply pixel lengths in code and in style sheets by it, so the scale must be
 * computed before anything is measured or styled.
 */
#include "gui/util/UiScale.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>

namespace GUI::Util {

namespace {
// Written once at start-up on the GUI thread before any window exists.
double g_uiScale = 1.0;
bool g_computed = false;

double currentDevicePixelRatio()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}
} // namespace

double computeUiScale(double dpi, double ratio)
{
    // For example, 144 DPI at ratio 1 gives 1.5, while 192 DPI at ratio 2 gives 1.0, since Qt
    // already doubles everything.
    const double scale = ratio > 0 ? dpi / 96.0 / ratio : 1.0;
    return scale < 1.0 ? 1.0 : scale;
}

double systemDpi()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96.0;
    // With Qt's high-DPI scaling on, the logical DPI is what remains after the device
    // pixel ratio; multiplying gives back the DPI the window system configured.
    const double dpi = screen->logicalDotsPerInch() * screen->devicePixelRatio();
    return dpi > 0 ? dpi : 96.0;
}

void initUiScale()
{
    // Returns before the screen is read, so later calls cannot change the scale.
    if (g_computed)
        return;
    initUiScale(systemDpi(), currentDevicePixelRatio());
}

void initUiScale(double dpi, double ratio)
{
    if (g_computed)
        return;
    g_uiScale = computeUiScale(dpi, ratio);
    g_computed = true;
}

double uiScale()
{
    return g_uiScale;
}

int scaledBy(int px, double scale)
{
    // lround rounds half away from zero: 5 px at 1.25 is 6.25, which gives 6, and 2 px at 1.25 is
    // 2.5, which gives 3.
    return static_cast<int>(std::lround(px * scale));
}

int scaled(int px)
{
    return scaledBy(px, g_uiScale);
}

QString scaleQssBy(const QString& styleSheet, double scale)
{
    // At a scale of 1, or barely above it, the sheet is returned untouched and no rewrite is done.
    if (scale <= 1.001)
        return styleSheet;
    // Matches a run of digits directly before px. A minus sign stays in the text before the match,
    // so -4px at 1.5 becomes -6px.
    static const QRegularExpression pxLength(QStringLiteral("(\\d+)px"));
    QString result;
    result.reserve(styleSheet.size() + styleSheet.size() / 16);
    int last = 0;
    auto it = pxLength.globalMatch(styleSheet);
    while (it.hasNext()) {
        const auto match = it.next();
        result += styleSheet.midRef(last, match.capturedStart() - last);
        const int n = match.capturedRef(1).toInt();
        // For example, 10px at 1.25 becomes 13px: 12.5, rounded away from zero.
        result += QString::number(static_cast<long>(std::lround(n * scale)));
        result += QLatin1String("px");
        last = match.capturedEnd();
    }
    result += styleSheet.midRef(last);
    return result;
}

QString scaleQss(const QString& styleSheet)
{
    return scaleQssBy(styleSheet, g_uiScale);
}

} // namespace GUI::Util
