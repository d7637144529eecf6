// Renders the common widgets and dialogs in both themes and both languages to PNG files,
// so that a person can look at the look: gallery_<theme>_<language>.png in the folder given
// as the first argument (default: "gallery" in the working folder). Exits non-zero when a
// theme, a catalogue or a Chinese font is missing or a file cannot be written.

#include "GalleryRun.h"
#include "gui/dialogs/InputDialog.h"
#include "gui/dialogs/MessageDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

using GUI::Dialogs::InputDialog;
using GUI::Dialogs::MessageDialog;

namespace {

// Set by the render callback in main before either builder runs; t() reads it, so a builder called
// before the assignment would build the page in the previous call's language.
bool chinese = false;

// The gallery's own texts: English, or Chinese for the zh_CN pages.
QString t(const char* english, const char* simplifiedChinese)
{
    // Both arguments are UTF-8 literals; only the chosen one is decoded, so a caller must pass
    // both.
    return chinese ? QString::fromUtf8(simplifiedChinese) : QString::fromUtf8(english);
}

// The page is returned without a parent and the caller deletes it; every widget made here is owned
// through a layout or group box set on the page, so deleting the page deletes them all.
QWidget* buildWidgetsPage()
{
    auto* page = new QWidget;
    page->setWindowTitle("Gallery");
    auto* layout = new QVBoxLayout(page);

    auto* buttons = new QGroupBox(t("Buttons", "按钮"));
    auto* buttonRow = new QHBoxLayout(buttons);
    const struct {
        const char* cls;
        const char* en;
        const char* zh;
    } variants[] = {{"", "Default", "默认"},   {"primary", "Connect", "连接"}, {"success", "Start", "开始"},
                    {"warning", "Pause", "暂停"}, {"danger", "Delete", "删除"}};
    for (const auto& v : variants) {
        auto* b = new QPushButton(t(v.en, v.zh));
        // Tests the first character, so the default entry gets no "class" property at all rather
        // than an empty one.
        if (*v.cls)
            b->setProperty("class", v.cls);
        buttonRow->addWidget(b);
    }
    auto* disabled = new QPushButton(t("Disabled", "已禁用"));
    disabled->setEnabled(false);
    buttonRow->addWidget(disabled);
    layout->addWidget(buttons);

    auto* labels = new QGroupBox(t("Labels", "标签"));
    auto* labelRow = new QHBoxLayout(labels);
    const struct {
        const char* cls;
        const char* en;
        const char* zh;
    } labelVariants[] = {{"hint", "Hint text", "提示文字"},
                         {"status", "Idle", "空闲"},
                         {"status-connected", "Connected", "已连接"},
                         {"status-disconnected", "Disconnected", "未连接"},
                         {"status-warning", "Bus warning", "总线警告"},
                         {"message-count", "1,024 messages", "1,024 条报文"},
                         {"script-modified", "Modified", "已修改"}};
    for (const auto& v : labelVariants) {
        auto* l = new QLabel(t(v.en, v.zh));
        // Unlike the buttons, every label variant names a class, so the property is set without a
        // check.
        l->setProperty("class", v.cls);
        labelRow->addWidget(l);
    }
    layout->addWidget(labels);

    auto* inputs = new QGroupBox(t("Inputs", "输入"));
    auto* grid = new QGridLayout(inputs);
    // One edit holds text and the one next to it shows only its placeholder, so both states appear
    // side by side.
    auto* edit = new QLineEdit(t("Engine_Data", "发动机数据"));
    auto* empty = new QLineEdit;
    empty->setPlaceholderText(t("Filter expression", "过滤表达式"));
    auto* combo = new QComboBox;
    // The bit rates are the same in both languages, so they bypass t().
    combo->addItems({"500 kbit/s", "250 kbit/s", "1 Mbit/s"});
    auto* spin = new QSpinBox;
    spin->setRange(0, 10000);
    spin->setValue(100);
    auto* check = new QCheckBox(t("Cyclic", "周期发送"));
    check->setChecked(true);
    auto* radio = new QRadioButton(t("Extended ID", "扩展帧"));
    radio->setChecked(true);
    grid->addWidget(new QLabel(t("Name:", "名称：")), 0, 0);
    grid->addWidget(edit, 0, 1);
    grid->addWidget(empty, 0, 2);
    grid->addWidget(new QLabel(t("Bit rate:", "波特率：")), 1, 0);
    grid->addWidget(combo, 1, 1);
    grid->addWidget(spin, 1, 2);
    grid->addWidget(check, 2, 1);
    grid->addWidget(radio, 2, 2);
    layout->addWidget(inputs);

    auto* table = new QTableWidget(4, 4);
    table->setHorizontalHeaderLabels({t("Time", "时间"), t("Channel", "通道"), "ID", t("Data", "数据")});
    const char* rows[][4] = {{"0.001234", "CAN1", "0x123", "01 02 03 04 05 06 07 08"},
                             {"0.010500", "CAN1", "0x18FEF100", "FF FF 00 7D 00 00 FF FF"},
                             {"0.020001", "CAN2", "0x7DF", "02 01 0C 00 00 00 00 00"},
                             {"0.030777", "LIN1", "0x3C", "A1 B2 C3"}};
    // The loop bounds, the 4 × 4 table and the rows array must agree; a fifth row in the array
    // would be ignored.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::fromLatin1(rows[r][c])));
    // A selected row puts the selection colours into the picture.
    table->selectRow(1);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setMinimumHeight(170);
    layout->addWidget(table);

    page->resize(860, 640);
    return page;
}

// Each dialog is returned without a parent and the caller deletes it after grabbing; the vector's
// order is the order the dialogs appear on the sheet.
std::vector<QWidget*> buildDialogs()
{
    std::vector<QWidget*> dialogs;
    // Returns the dialog so that a call can add what the helper does not take, such as detailed
    // text or a check box.
    auto message = [&](int icon, const QString& title, const QString& text, int buttons) {
        auto* d = new MessageDialog;
        d->setWindowTitle(title);
        d->setIcon(icon);
        d->setText(text);
        d->setStandardButtons(buttons);
        dialogs.push_back(d);
        return d;
    };
    message(MessageDialog::Information, t("Export", "导出"), t("The export is complete.", "导出已完成。"), MessageDialog::Ok);
    message(MessageDialog::Warning, t("Logging", "记录"),
            t("The log file is large.\n\nRecording goes on in a new file.", "日志文件过大。\n\n记录将在新文件中继续。"),
            MessageDialog::Ok);
    auto* error = message(MessageDialog::Critical, t("Connection", "连接"),
                          t("Failed to open the device.", "无法打开设备。"), MessageDialog::Ok | MessageDialog::Retry);
    error->setDetailedText("CAN1: error 0x0004");
    auto* question = message(MessageDialog::Question, t("Unsaved Project", "未保存的项目"),
                             t("Save the changes to the project?", "是否保存对项目的更改？"),
                             MessageDialog::Save | MessageDialog::Discard | MessageDialog::Cancel);
    question->setCheckBox(t("Do not ask again", "不再询问"));

    // Built by hand because it needs a button with DangerRole, which the helper's standard-button
    // flags cannot express.
    auto* destructive = new MessageDialog;
    destructive->setWindowTitle(t("Delete Rule", "删除规则"));
    destructive->setIcon(MessageDialog::Warning);
    destructive->setText(t("Delete the filter rule?", "是否删除该过滤规则？"));
    destructive->addButton(t("Delete", "删除"), MessageDialog::DangerRole);
    // The Cancel button that addStandardButton returns becomes the default, not Delete.
    destructive->setDefaultButton(destructive->addStandardButton(MessageDialog::Cancel));
    dialogs.push_back(destructive);

    // The line edit is parented to the dialog, so deleting the dialog also deletes it; buildLayout
    // places it into the dialog.
    auto* input = new InputDialog(nullptr, t("Rename Project", "重命名项目"), t("Project name:", "项目名称："));
    auto* edit = new QLineEdit(t("Powertrain bench", "动力总成台架"), input);
    edit->selectAll();
    input->buildLayout(edit);
    dialogs.push_back(input);
    return dialogs;
}

// show() alone leaves layout and polish events queued; processEvents runs them so grab() captures
// the finished widget. The widget stays shown until the caller deletes it.
QImage grabShown(QWidget* w)
{
    w->show();
    QApplication::processEvents();
    return w->grab().toImage();
}

// Places the images in rows no wider than maxWidth on the window colour.
QImage compose(const std::vector<QImage>& images, const QColor& background, int maxWidth)
{
    // Example with maxWidth 1800: an 860 × 640 page goes at (16,16) and x becomes 892; a 400-wide
    // dialog fits at (892,16) and x becomes 1308; a 500-wide one would reach 1808, so it wraps to
    // (16, 16+640+16 = 672).
    const int gap = 16;
    std::vector<QPoint> at;
    int x = gap, y = gap, rowHeight = 0, width = 0;
    for (const QImage& image : images) {
        // The x > gap test keeps an image wider than maxWidth from opening an empty row; it is
        // placed alone at the row start and overruns the limit.
        if (x > gap && x + image.width() > maxWidth) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        at.emplace_back(x, y);
        x += image.width() + gap;
        rowHeight = std::max(rowHeight, image.height());
        // x already includes the trailing gap, so the widest row leaves a right margin equal to
        // the left one.
        width = std::max(width, x);
    }
    // The height is the last row's top plus its tallest image plus a bottom gap.
    QImage sheet(width, y + rowHeight + gap, QImage::Format_ARGB32);
    sheet.fill(background);
    QPainter painter(&sheet);
    for (size_t i = 0; i < images.size(); ++i)
        painter.drawImage(at[i], images[i]);
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    // The zh_CN pages need a font with Simplified Chinese glyphs; returning false makes
    // Gallery::run end with exit code 1 before any picture is made.
    const auto fontsReady = [] {
        if (!QFontDatabase().families(QFontDatabase::SimplifiedChinese).isEmpty())
            return true;
        std::fprintf(stderr, "no font with Simplified Chinese glyphs is installed\n");
        return false;
    };
    return Gallery::run(argc, argv, QStringLiteral("gallery"), fontsReady,
        [](const QString& language, const QString& theme) {
            // Must precede the builders, which read the flag through t().
            chinese = language == QLatin1String("zh_CN");
            std::vector<QImage> images;
            QWidget* page = buildWidgetsPage();
            images.push_back(grabShown(page));
            // Read while the page still exists, after the theme for this call is loaded, so the
            // sheet uses the theme's window colour.
            const QColor background = page->palette().color(QPalette::Window);
            delete page;
            // Each dialog is grabbed and deleted before the next, so only one is shown at a time.
            for (QWidget* dialog : buildDialogs()) {
                images.push_back(grabShown(dialog));
                delete dialog;
            }
            // darker(130) scales the colour's value by 100/130, for example 200 to about 154; the
            // light theme's 106 turns 240 into about 226.
            return compose(images, background.darker(theme == QLatin1String("dark") ? 130 : 106), 1800);
        });
}
