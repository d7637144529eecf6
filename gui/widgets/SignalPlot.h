#pragma once

#include "gui/widgets/SignalSeries.h"

#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

namespace GUI::Widgets {

// The drawing area of the signal graph: paints the plotted series of the panel's store (read
// only, not owned) and turns left clicks into the A and B time cursors, left drags into panning
// and the wheel into zooming around the pointer. Without zoom or pan it follows the newest 30 s.
// GUI thread only.
class SignalPlot : public QWidget {
    Q_OBJECT

public:
    static constexpr double kLiveWindowS = 30.0;
    static constexpr double kMinSpanS = 0.05;
    static constexpr double kMaxSpanS = 3600.0;
    static constexpr double kZoomStep = 0.85;
    static constexpr int kDragThresholdPx = 4;

    explicit SignalPlot(QWidget* parent = nullptr);

    void setSources(const QMap<QString, SignalSeries>* series, const QSet<QString>* plotted);
    void setTexts(const QString& noData, const QString& nothingPlotted);

    void setHighlightKey(const QString& key) { m_highlightKey = key; }
    QString highlightKey() const { return m_highlightKey; }
    void setPerSignalY(bool on) { m_perSignalY = on; }
    bool perSignalY() const { return m_perSignalY; }
    void setLive(bool on) { m_live = on; }
    bool live() const { return m_live; }
    void clearCursors();

    bool cursorASet() const { return m_cursorASet; }
    bool cursorBSet() const { return m_cursorBSet; }
    double cursorA() const { return m_cursorA; }
    double cursorB() const { return m_cursorB; }
    bool hasPlot() const { return m_hasPlot; }
    QRectF plotRect() const { return m_plotRect; }
    double viewStart() const { return m_viewStart; }
    double viewSpan() const { return m_viewSpan; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct EndLabel {
        double y;
        QColor colour;
        QString label;
    };

    void drawCursorsAndReadout(class QPainter& painter, const QRectF& rect);

    const QMap<QString, SignalSeries>* m_series = nullptr;
    const QSet<QString>* m_plotted = nullptr;
    QString m_highlightKey;
    QString m_noDataText;
    QString m_nothingPlottedText;
    bool m_perSignalY = false;
    bool m_hasPlot = false;
    QRectF m_plotRect;
    double m_viewStart = 0.0;
    double m_viewSpan = 1.0;
    bool m_cursorASet = false;
    bool m_cursorBSet = false;
    double m_cursorA = 0.0;
    double m_cursorB = 0.0;
    bool m_live = true;
    double m_panStart = 0.0;
    double m_panEnd = 0.0;
    int m_pressX = 0;
    double m_lastX = 0.0;
    bool m_pressed = false;
    bool m_dragging = false;
};

} // namespace GUI::Widgets
