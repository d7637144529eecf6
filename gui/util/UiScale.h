#pragma once

#include <QString>

namespace GUI::Util {

// The UI scale is the part of the display scaling that Qt's whole-number device pixel
// ratio leaves over. Every explicit pixel length the program writes goes through it.

// Computes the scale once per process; later calls keep the first result.
void initUiScale();

// Same as initUiScale() with the system DPI and device pixel ratio given by the caller
// (the seam the platform code and the tests use). Does nothing once the scale is computed.
void initUiScale(double systemDpi, double devicePixelRatio);

// The formula: DPI / 96 / ratio when ratio > 0, otherwise 1.0; never below 1.0.
double computeUiScale(double systemDpi, double devicePixelRatio);

// The system DPI: the primary screen's DPI as the window system reports it
// (Qt's logical DPI times the screen's device pixel ratio), 96 without a screen.
double systemDpi();

double uiScale();

// Pixel length at 96 DPI, multiplied by the UI scale, rounded half away from zero.
int scaled(int px);
int scaledBy(int px, double scale);

// Copy of a style sheet whose "<digits>px" lengths are multiplied by the UI scale.
QString scaleQss(const QString& styleSheet);
QString scaleQssBy(const QString& styleSheet, double scale);

} // namespace GUI::Util
