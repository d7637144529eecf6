#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

#include "core/projects/DiagnosticsConfig.h"

class QLabel;

namespace Drivers {
class DiagBackend;
}

namespace GUI::Widgets {

// Stand-in for the Diagnostics page until the UDS page is built: it keeps the back-end, the CAN
// channel numbers and the unavailable text the main window hands it, shows that text when there
// is no back-end, and says on screen which page replaces it. GUI thread only.
class DiagnosticsPanel : public QWidget {
    Q_OBJECT

public:
    explicit DiagnosticsPanel(QWidget* parent = nullptr);

    void setBackend(std::shared_ptr<Drivers::DiagBackend> backend, const QVector<int>& canChannels,
                    const QString& unavailableText);
    // The project's diagnostics section: kept and given back, emitting nothing.
    void applyConfig(const Core::Models::DiagnosticsConfig& config) { m_config = config; }
    const Core::Models::DiagnosticsConfig& config() const { return m_config; }

    const std::shared_ptr<Drivers::DiagBackend>& backend() const { return m_backend; }
    const QVector<int>& canChannels() const { return m_canChannels; }
    const QString& unavailableText() const { return m_unavailableText; }
    int setBackendCount() const { return m_setBackendCount; }

signals:
    void configChanged(Core::Models::DiagnosticsConfig config);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QLabel* m_line = nullptr;
    QLabel* m_unavailableLabel = nullptr;
    std::shared_ptr<Drivers::DiagBackend> m_backend;
    QVector<int> m_canChannels;
    QString m_unavailableText;
    int m_setBackendCount = 0;
    Core::Models::DiagnosticsConfig m_config;
};

} // namespace GUI::Widgets
