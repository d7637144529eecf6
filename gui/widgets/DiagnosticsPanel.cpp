// The Diagnostics page's form: the addressing row, the transport row, the service pages beside
// the request history, and the status line; its texts and the wiring of its widgets.

#include "gui/widgets/DiagnosticsPanel.h"

#include "core/diagnostics/SeedKeyDll.h"
#include "gui/util/FormTexts.h"
#include "gui/util/TableKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace GUI::Widgets {

namespace {

constexpr GUI::Util::FormTexts ft("DiagnosticsPanel");

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression. Object names are what style sheet selectors such as #cmbPreset match.
// The name goes through fromLatin1, so it has to be plain ASCII, as every name in this file is.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Title labels keep the default font family and size and change only the weight. In Qt's 0–99
// weight scale, 75 is the Bold step, so each page title stands out from the captions around it.
QLabel* titleLabel(const char* name)
{
    auto* label = named(new QLabel, name);
    QFont font = label->font();
    font.setWeight(75);
    label->setFont(font);
    return label;
}

// Result labels take rich text, so any markup in the text they are given is rendered rather than
// shown literally. They wrap long answers instead of widening their page. They can be selected
// with the mouse, so a user can copy a response from them.
QLabel* resultLabel(const char* name)
{
    auto* label = named(new QLabel, name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Tags a button with a "class" dynamic property that a style sheet can select on. The default is
// "primary". The Clear DTCs and Reset ECU buttons pass "danger" instead. The button itself is
// returned, so this call wraps named().
QPushButton* primary(QPushButton* button, const char* kind = "primary")
{
    button->setProperty("class", QString::fromLatin1(kind));
    return button;
}

// setRange has to come before setValue, because QSpinBox clamps a value to its current range,
// which is 0–99 when the box is new. For example, spnP2's 1000 set first would become 99 and stay
// 99 after the range widens. The suffix is applied only when one is given, so spnBlockSize shows a
// bare number.
QSpinBox* spin(const char* name, int minimum, int maximum, int value, const char* suffix = nullptr)
{
    auto* box = named(new QSpinBox, name);
    box->setRange(minimum, maximum);
    box->setValue(value);
    if (suffix)
        box->setSuffix(QString::fromLatin1(suffix));
    return box;
}

// The Monospace style hint lets Qt fall back to another fixed-width family when Consolas is not
// installed. Hex bytes therefore stay aligned in column either way.
QFont monospaceFont()
{
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Installs a vertical layout on the page with the title as its first item. Each build*Page
// function then appends its rows to the returned layout in order.
QVBoxLayout* pageLayout(QWidget* page, QLabel* title)
{
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(title);
    return layout;
}

} // namespace

// Construction order matters here. buildForm creates every widget that connectWidgets,
// retranslateForm and the later fill and update calls dereference. Connections are made before the
// fill calls, so the list selection set while filling already drives the service stack.
DiagnosticsPanel::DiagnosticsPanel(QWidget* parent)
    : QWidget(parent), m_seedKeyDll(std::make_unique<Core::Diagnostics::SeedKeyDll>())
{
    // The file choosers are stored as callables, set here to QFileDialog's static save and open
    // dialogs. They take the owner, caption, start path and filter in the same order as those
    // dialogs.
    m_chooseSaveFile = [](QWidget* owner, const QString& caption, const QString& start, const QString& filter) {
        return QFileDialog::getSaveFileName(owner, caption, start, filter);
    };
    m_chooseOpenFile = [](QWidget* owner, const QString& caption, const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, caption, start, filter);
    };
    // Registering the type lets Qt carry Core::Models::DiagnosticsConfig values in QVariant and
    // through queued signal connections.
    qRegisterMetaType<Core::Models::DiagnosticsConfig>();
    setObjectName(QStringLiteral("DiagnosticsPanel"));
    resize(1200, 720);
    buildForm();
    // Matches the preset box by the object name buildForm gave it. This is also why buildForm must
    // run first.
    setStyleSheet(QStringLiteral("QComboBox#cmbPreset { min-width: 130px; }"));
    // Only the interval is set here. The timer is not started, and each timeout calls
    // refreshWaitLine through the connection made in connectWidgets.
    m_waitTicker.setInterval(100);
    connectWidgets();
    retranslateForm();
    updateSeedKeyUi();

    // On this first call the list is empty and has no current row (-1), so fillServiceList selects
    // row 0. fillServiceList also rebuilds the ECU presets and the DID buttons and refreshes the
    // session state, and the lines below repeat those calls.
    fillServiceList();
    applyAddressingToForm(m_config.current());
    rebuildEcuPresets();
    rebuildDidPresetButtons();
    lstServices->setCurrentRow(0);
    refreshSessionState();
    updateActionState();
}

void DiagnosticsPanel::buildForm()
{
    auto* mainLayout = named(new QVBoxLayout(this), "mainLayout");
    mainLayout->setSpacing(8);

    // Addressing row: captions above their fields.
    addressFrame = named(new QFrame, "addressFrame");
    // A Fixed vertical policy keeps the row at its hinted height, so growing the window gives the
    // extra height to the splitter rather than to the row.
    addressFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* addressLayout = named(new QGridLayout(addressFrame), "addressLayout");
    addressLayout->setHorizontalSpacing(12);
    addressLayout->setVerticalSpacing(4);
    lblChannel = named(new QLabel, "lblChannel");
    cmbChannel = named(new QComboBox, "cmbChannel");
    cmbChannel->setMinimumWidth(80);
    lblPreset = named(new QLabel, "lblPreset");
    cmbPreset = named(new QComboBox, "cmbPreset");
    cmbPreset->setMinimumWidth(170);
    btnSavePreset = named(new QToolButton, "btnSavePreset");
    auto* presetLayout = named(new QHBoxLayout, "presetLayout");
    presetLayout->setSpacing(4);
    presetLayout->addWidget(cmbPreset);
    presetLayout->addWidget(btnSavePreset);
    lblRequestId = named(new QLabel, "lblRequestId");
    edtRequestId = named(new QLineEdit, "edtRequestId");
    lblResponseId = named(new QLabel, "lblResponseId");
    edtResponseId = named(new QLineEdit, "edtResponseId");
    lblFunctionalId = named(new QLabel, "lblFunctionalId");
    edtFunctionalId = named(new QLineEdit, "edtFunctionalId");
    for (QLineEdit* edit : {edtRequestId, edtResponseId, edtFunctionalId})
        edit->setMaximumWidth(100);
    lblIdType = named(new QLabel, "lblIdType");
    cmbIdType = named(new QComboBox, "cmbIdType");
    // The English items are placeholders with a fixed order. retranslateForm rewrites them by
    // index, with 0 for 11-bit and 1 for 29-bit, so their order must stay in step with that code.
    cmbIdType->addItems({QStringLiteral("11-bit"), QStringLiteral("29-bit")});
    lblP2 = named(new QLabel, "lblP2");
    // The response timeout runs from 10 to 60000 ms, starts at 1000 ms and steps by 100 ms on each
    // arrow click.
    spnP2 = spin("spnP2", 10, 60000, 1000, " ms");
    spnP2->setSingleStep(100);
    btnTransport = named(new QToolButton, "btnTransport");
    // Checkable, so the button holds its state. Its toggled signal is wired straight to
    // transportFrame's setVisible in connectWidgets.
    btnTransport->setCheckable(true);
    lblSession = named(new QLabel, "lblSession");
    btnSessionDefault = named(new QPushButton, "btnSessionDefault");
    btnSessionProgramming = named(new QPushButton, "btnSessionProgramming");
    btnSessionExtended = named(new QPushButton, "btnSessionExtended");
    auto* sessionLayout = named(new QHBoxLayout, "sessionLayout");
    sessionLayout->setSpacing(0);
    // The session buttons are checkable and sit with no spacing between them, so they read as one
    // segmented control. connectWidgets maps them in this order to requestSession(1), (2) and (3).
    for (QPushButton* button : {btnSessionDefault, btnSessionProgramming, btnSessionExtended}) {
        button->setCheckable(true);
        sessionLayout->addWidget(button);
    }
    lblTesterPresentTitle = named(new QLabel, "lblTesterPresentTitle");
    chkTesterPresent = named(new QCheckBox, "chkTesterPresent");
    lblSessionState = named(new QLabel, "lblSessionState");
    lblSessionState->setTextFormat(Qt::RichText);

    // Captions sit in grid row 0 and their fields in row 1, in columns 0 to 6. The transport
    // button in column 7 has no caption. The expanding spacer in column 8 takes the leftover width
    // so the fields stay packed to the left.
    addressLayout->addWidget(lblChannel, 0, 0);
    addressLayout->addWidget(cmbChannel, 1, 0);
    addressLayout->addWidget(lblPreset, 0, 1);
    addressLayout->addLayout(presetLayout, 1, 1);
    addressLayout->addWidget(lblRequestId, 0, 2);
    addressLayout->addWidget(edtRequestId, 1, 2);
    addressLayout->addWidget(lblResponseId, 0, 3);
    addressLayout->addWidget(edtResponseId, 1, 3);
    addressLayout->addWidget(lblFunctionalId, 0, 4);
    addressLayout->addWidget(edtFunctionalId, 1, 4);
    addressLayout->addWidget(lblIdType, 0, 5);
    addressLayout->addWidget(cmbIdType, 1, 5);
    addressLayout->addWidget(lblP2, 0, 6);
    addressLayout->addWidget(spnP2, 1, 6);
    addressLayout->addWidget(btnTransport, 1, 7);
    addressLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 8);
    // The session controls take a second line: in one line with the addressing the row is wider
    // than the page in a window of common size, and its widgets would be squeezed over each other.
    addressLayout->addWidget(lblSession, 2, 0, 1, 2);
    addressLayout->addLayout(sessionLayout, 3, 0, 1, 2);
    addressLayout->addWidget(lblTesterPresentTitle, 2, 2, 1, 2);
    addressLayout->addWidget(chkTesterPresent, 3, 2, 1, 2);
    addressLayout->addWidget(lblSessionState, 3, 4, 1, 4);
    mainLayout->addWidget(addressFrame);

    // Transport row, hidden until asked for.
    transportFrame = named(new QFrame, "transportFrame");
    transportFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Two lines: in one, the row is wider than the page beside the project explorer in a window
    // of the default size, and the window would take the room from the explorer.
    auto* transportLayout = named(new QGridLayout(transportFrame), "transportLayout");
    transportLayout->setHorizontalSpacing(8);
    chkPadding = named(new QCheckBox, "chkPadding");
    // Padding starts switched on with the pad byte CC. edtPadByte's editingFinished and
    // chkPadding's toggled both feed onAddressingEdited.
    chkPadding->setChecked(true);
    edtPadByte = named(new QLineEdit(QStringLiteral("CC")), "edtPadByte");
    edtPadByte->setMaximumWidth(50);
    lblBlockSize = named(new QLabel, "lblBlockSize");
    // A block size of 0 is allowed; the tooltip set in retranslateForm explains it as no limit.
    // STmin is limited to 0–127 ms and both timeouts to 10–65535 ms.
    spnBlockSize = spin("spnBlockSize", 0, 255, 8);
    lblStMin = named(new QLabel, "lblStMin");
    spnStMin = spin("spnStMin", 0, 127, 0, " ms");
    lblNBs = named(new QLabel, "lblNBs");
    spnNBs = spin("spnNBs", 10, 65535, 1000, " ms");
    lblNCr = named(new QLabel, "lblNCr");
    spnNCr = spin("spnNCr", 10, 65535, 1000, " ms");
    btnTransportDefaults = named(new QPushButton, "btnTransportDefaults");
    // Each initializer list is one grid line, and a widget's column is its position in the list.
    // The first line fills columns 0 to 5 and the second fills 0 to 3. Column 6 is left empty and
    // given the stretch, which pushes Defaults in column 7 against the right edge.
    const std::initializer_list<QWidget*> lines[] = {
        {chkPadding, edtPadByte, lblBlockSize, spnBlockSize, lblStMin, spnStMin}, {lblNBs, spnNBs, lblNCr, spnNCr}};
    // The bound of 2 is the number of entries in lines; a third line needs both changed.
    for (int row = 0; row < 2; ++row) {
        int column = 0;
        for (QWidget* w : lines[row])
            transportLayout->addWidget(w, row, column++);
    }
    transportLayout->setColumnStretch(6, 1);
    transportLayout->addWidget(btnTransportDefaults, 1, 7);
    transportFrame->setVisible(false);
    mainLayout->addWidget(transportFrame);

    // Service pages beside the history.
    splitter = named(new QSplitter(Qt::Horizontal), "splitter");
    // With collapsing turned off, dragging the handle cannot shrink either pane to zero width and
    // lose it.
    splitter->setChildrenCollapsible(false);
    auto* serviceFrame = named(new QFrame, "serviceFrame");
    auto* serviceLayout = named(new QHBoxLayout(serviceFrame), "serviceLayout");
    serviceLayout->setSpacing(0);
    serviceLayout->setContentsMargins(0, 0, 0, 0);
    lstServices = named(new QListWidget, "lstServices");
    lstServices->setMinimumWidth(130);
    lstServices->setMaximumWidth(170);
    stkServices = named(new QStackedWidget, "stkServices");
    // The order of the pages is the order of the rows in fillServiceList, because
    // currentRowChanged is passed directly to setCurrentIndex. Row 0 is Read, row 3 is Security
    // and row 6 is the custom request. Inserting a page here means inserting its row at the same
    // place there.
    for (QWidget* page : {buildReadPage(), buildWritePage(), buildDtcPage(), buildSecurityPage(), buildRoutinePage(),
                          buildResetPage(), buildRawPage()})
        stkServices->addWidget(page);
    serviceLayout->addWidget(lstServices);
    serviceLayout->addWidget(stkServices);

    auto* historyFrame = named(new QFrame, "historyFrame");
    auto* historyLayout = named(new QVBoxLayout(historyFrame), "historyLayout");
    historyLayout->setSpacing(6);
    auto* historyHeaderLayout = named(new QHBoxLayout, "historyHeaderLayout");
    lblHistoryTitle = titleLabel("lblHistoryTitle");
    lblHistoryCount = named(new QLabel, "lblHistoryCount");
    btnCopyHistory = named(new QPushButton, "btnCopyHistory");
    btnExportHistory = named(new QPushButton, "btnExportHistory");
    btnClearHistory = named(new QPushButton, "btnClearHistory");
    historyHeaderLayout->addWidget(lblHistoryTitle);
    historyHeaderLayout->addWidget(lblHistoryCount);
    historyHeaderLayout->addStretch();
    historyHeaderLayout->addWidget(btnCopyHistory);
    historyHeaderLayout->addWidget(btnExportHistory);
    historyHeaderLayout->addWidget(btnClearHistory);
    // Six columns, titled in retranslateForm as Time, Addressing, Request, Response, Result and
    // Time taken. The header code below refers to Response and Result by their indexes 3 and 4.
    tblHistory = named(new QTableWidget(0, 6), "tblHistory");
    GUI::Util::letTabLeave(tblHistory);
    // Read-only rows with single whole-row selection. Moving the current cell sends its row to
    // showHistoryDetail, so the detail view follows the selected request.
    tblHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    tblHistory->setTextElideMode(Qt::ElideRight);
    tblHistory->verticalHeader()->setVisible(false);
    QHeaderView* header = tblHistory->horizontalHeader();
    // The response keeps a width the user can change and the result takes what is left; both
    // elide long texts, whose whole form the detail view below shows for the selected request.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::Interactive);
    header->resizeSection(3, 170);
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    lblDetailTitle = named(new QLabel, "lblDetailTitle");
    txtDetail = named(new QPlainTextEdit, "txtDetail");
    txtDetail->setReadOnly(true);
    txtDetail->setMaximumHeight(110);
    lblDetailExplain = resultLabel("lblDetailExplain");
    historyLayout->addLayout(historyHeaderLayout);
    historyLayout->addWidget(tblHistory);
    historyLayout->addWidget(lblDetailTitle);
    historyLayout->addWidget(txtDetail);
    historyLayout->addWidget(lblDetailExplain);

    splitter->addWidget(serviceFrame);
    splitter->addWidget(historyFrame);
    // The stretch factors split extra width 2:3. The starting sizes of 440 and 660 pixels are in
    // the same ratio, so resizing keeps the split the user first sees.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({440, 660});
    // Stretch factor 1 is the only one in the main layout, so the splitter gets all vertical
    // growth.
    mainLayout->addWidget(splitter, 1);

    lblStatus = named(new QLabel, "lblStatus");
    lblStatus->setWordWrap(true);
    lblStatus->setTextFormat(Qt::RichText);
    mainLayout->addWidget(lblStatus);

    const QFont mono = monospaceFont();
    for (QWidget* w : std::initializer_list<QWidget*>{txtReadData, txtDetail, edtSeed, edtKey, cmbRaw})
        w->setFont(mono);
}

QWidget* DiagnosticsPanel::buildReadPage()
{
    auto* page = named(new QWidget, "pageRead");
    lblReadTitle = titleLabel("lblReadTitle");
    auto* layout = pageLayout(page, lblReadTitle);
    // The box starts empty, with a grid and no margins. rebuildDidPresetButtons fills it, and is
    // called from the constructor and from fillServiceList.
    didPresetBox = named(new QWidget, "didPresetBox");
    didPresetLayout = named(new QGridLayout(didPresetBox), "didPresetLayout");
    didPresetLayout->setSpacing(6);
    didPresetLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(didPresetBox);
    auto* readInputLayout = named(new QHBoxLayout, "readInputLayout");
    lblDid = named(new QLabel, "lblDid");
    // Starts with DID F190. Pressing Enter in this field runs onReadClicked, the same slot as the
    // Read button.
    edtDid = named(new QLineEdit(QStringLiteral("F190")), "edtDid");
    edtDid->setMaximumWidth(120);
    btnRead = primary(named(new QPushButton, "btnRead"));
    readInputLayout->addWidget(lblDid);
    readInputLayout->addWidget(edtDid);
    readInputLayout->addWidget(btnRead);
    readInputLayout->addStretch();
    layout->addLayout(readInputLayout);
    lblReadResult = resultLabel("lblReadResult");
    layout->addWidget(lblReadResult);
    txtReadData = named(new QPlainTextEdit, "txtReadData");
    txtReadData->setReadOnly(true);
    // The read page has no trailing stretch, because this text edit expands and takes the page's
    // remaining height.
    layout->addWidget(txtReadData);
    return page;
}

QWidget* DiagnosticsPanel::buildWritePage()
{
    auto* page = named(new QWidget, "pageWrite");
    lblWriteTitle = titleLabel("lblWriteTitle");
    auto* layout = pageLayout(page, lblWriteTitle);
    auto* writeForm = named(new QFormLayout, "writeForm");
    lblWriteDid = named(new QLabel, "lblWriteDid");
    edtWriteDid = named(new QLineEdit(QStringLiteral("F190")), "edtWriteDid");
    edtWriteDid->setMaximumWidth(120);
    lblWriteFormat = named(new QLabel, "lblWriteFormat");
    cmbWriteFormat = named(new QComboBox, "cmbWriteFormat");
    // Two empty items whose texts come from retranslateForm by index: 0 is Text (ASCII) and 1 is
    // Hex.
    cmbWriteFormat->addItems({QString(), QString()});
    lblWriteData = named(new QLabel, "lblWriteData");
    edtWriteData = named(new QLineEdit, "edtWriteData");
    writeForm->addRow(lblWriteDid, edtWriteDid);
    writeForm->addRow(lblWriteFormat, cmbWriteFormat);
    writeForm->addRow(lblWriteData, edtWriteData);
    layout->addLayout(writeForm);
    auto* writeButtonLayout = named(new QHBoxLayout, "writeButtonLayout");
    btnWrite = primary(named(new QPushButton, "btnWrite"));
    lblWriteHint = named(new QLabel, "lblWriteHint");
    lblWriteHint->setWordWrap(true);
    writeButtonLayout->addWidget(btnWrite);
    // Stretch 1 lets the hint take the rest of the row and wrap, while the button keeps its
    // natural width.
    writeButtonLayout->addWidget(lblWriteHint, 1);
    layout->addLayout(writeButtonLayout);
    lblWriteResult = resultLabel("lblWriteResult");
    layout->addWidget(lblWriteResult);
    layout->addStretch();
    return page;
}

QWidget* DiagnosticsPanel::buildDtcPage()
{
    auto* page = named(new QWidget, "pageDtc");
    lblDtcTitle = titleLabel("lblDtcTitle");
    auto* layout = pageLayout(page, lblDtcTitle);
    auto* dtcButtonLayout = named(new QHBoxLayout, "dtcButtonLayout");
    lblDtcMask = named(new QLabel, "lblDtcMask");
    cmbDtcMask = named(new QComboBox, "cmbDtcMask");
    // Four empty items filled by retranslateForm in a fixed order: All (FF), Confirmed (08),
    // Pending (04) and Test failed (01). Their order is tied to those index-based texts.
    cmbDtcMask->addItems({QString(), QString(), QString(), QString()});
    btnReadDtc = primary(named(new QPushButton, "btnReadDtc"));
    // Clearing trouble codes is tagged "danger", unlike Read, so the style can set it apart from
    // the harmless buttons.
    btnClearDtc = primary(named(new QPushButton, "btnClearDtc"), "danger");
    btnExportDtc = named(new QPushButton, "btnExportDtc");
    auto* dtcFilterLayout = named(new QHBoxLayout, "dtcFilterLayout");
    dtcFilterLayout->addWidget(lblDtcMask);
    dtcFilterLayout->addWidget(cmbDtcMask);
    dtcFilterLayout->addStretch();
    layout->addLayout(dtcFilterLayout);
    dtcButtonLayout->addWidget(btnReadDtc);
    dtcButtonLayout->addWidget(btnClearDtc);
    dtcButtonLayout->addStretch();
    dtcButtonLayout->addWidget(btnExportDtc);
    layout->addLayout(dtcButtonLayout);
    lblDtcSummary = resultLabel("lblDtcSummary");
    layout->addWidget(lblDtcSummary);
    tblDtc = named(new QTableWidget(0, 3), "tblDtc");
    GUI::Util::letTabLeave(tblDtc);
    tblDtc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblDtc->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblDtc->verticalHeader()->setVisible(false);
    tblDtc->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column sizes to its contents except Status (index 2), which takes the remaining width.
    tblDtc->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(tblDtc);
    return page;
}

QWidget* DiagnosticsPanel::buildSecurityPage()
{
    auto* page = named(new QWidget, "pageSecurity");
    lblSecTitle = titleLabel("lblSecTitle");
    auto* layout = pageLayout(page, lblSecTitle);
    auto* secLevelLayout = named(new QHBoxLayout, "secLevelLayout");
    lblSecLevel = named(new QLabel, "lblSecLevel");
    cmbSecLevel = named(new QComboBox, "cmbSecLevel");
    cmbSecLevel->setEditable(true);
    // The level box is editable, so besides these odd levels given in hex a user can type any
    // other level.
    cmbSecLevel->addItems({"01", "03", "05", "07", "09", "0B", "11"});
    // Room for a typed level beside the text cursor: sized for its items alone, the box's edit
    // scrolls the first digit out of sight.
    cmbSecLevel->setMinimumContentsLength(4);
    btnRequestSeed = primary(named(new QPushButton, "btnRequestSeed"));
    secLevelLayout->addWidget(lblSecLevel);
    secLevelLayout->addWidget(cmbSecLevel);
    secLevelLayout->addWidget(btnRequestSeed);
    secLevelLayout->addStretch();
    layout->addLayout(secLevelLayout);
    auto* secKeyLayout = named(new QGridLayout, "secKeyLayout");
    lblSeed = named(new QLabel, "lblSeed");
    edtSeed = named(new QLineEdit, "edtSeed");
    // The seed is shown but not editable, and Copy puts its text on the clipboard. The key edit
    // stays writable so a key worked out elsewhere can be pasted in.
    edtSeed->setReadOnly(true);
    btnCopySeed = named(new QPushButton, "btnCopySeed");
    lblKey = named(new QLabel, "lblKey");
    edtKey = named(new QLineEdit, "edtKey");
    btnSendKey = primary(named(new QPushButton, "btnSendKey"));
    secKeyLayout->addWidget(lblSeed, 0, 0);
    secKeyLayout->addWidget(edtSeed, 0, 1);
    secKeyLayout->addWidget(btnCopySeed, 0, 2);
    secKeyLayout->addWidget(lblKey, 1, 0);
    secKeyLayout->addWidget(edtKey, 1, 1);
    secKeyLayout->addWidget(btnSendKey, 1, 2);
    layout->addLayout(secKeyLayout);
    auto* secDllLayout = named(new QHBoxLayout, "secDllLayout");
    chkSeedKeyDll = named(new QCheckBox, "chkSeedKeyDll");
    edtSeedKeyDll = named(new QLineEdit, "edtSeedKeyDll");
    // The library path is not typed in; it is read-only here and set by browseSeedKeyDll, which is
    // wired to the Browse button.
    edtSeedKeyDll->setReadOnly(true);
    btnBrowseSeedKeyDll = named(new QPushButton, "btnBrowseSeedKeyDll");
    // The box on a line of its own and the library's path under it: side by side they widen the
    // page beyond what the window gives it beside the history.
    layout->addWidget(chkSeedKeyDll);
    secDllLayout->addWidget(edtSeedKeyDll);
    secDllLayout->addWidget(btnBrowseSeedKeyDll);
    layout->addLayout(secDllLayout);
    auto* secDllOptLayout = named(new QHBoxLayout, "secDllOptLayout");
    lblSeedKeyOptions = named(new QLabel, "lblSeedKeyOptions");
    // When editing finishes, the options text is stored in m_config.seedKeyOptions and emitConfig
    // runs only if the text differs from the stored one. Leaving the field unchanged therefore
    // emits nothing.
    edtSeedKeyOptions = named(new QLineEdit, "edtSeedKeyOptions");
    secDllOptLayout->addWidget(lblSeedKeyOptions);
    secDllOptLayout->addWidget(edtSeedKeyOptions);
    layout->addLayout(secDllOptLayout);
    lblSecResult = resultLabel("lblSecResult");
    layout->addWidget(lblSecResult);
    lblSecHint = named(new QLabel, "lblSecHint");
    lblSecHint->setWordWrap(true);
    layout->addWidget(lblSecHint);
    layout->addStretch();
    return page;
}

QWidget* DiagnosticsPanel::buildRoutinePage()
{
    auto* page = named(new QWidget, "pageRoutine");
    lblRoutineTitle = titleLabel("lblRoutineTitle");
    auto* layout = pageLayout(page, lblRoutineTitle);
    auto* routineForm = named(new QFormLayout, "routineForm");
    lblRoutineId = named(new QLabel, "lblRoutineId");
    edtRoutineId = named(new QLineEdit(QStringLiteral("FF00")), "edtRoutineId");
    edtRoutineId->setMaximumWidth(120);
    lblRoutineType = named(new QLabel, "lblRoutineType");
    cmbRoutineType = named(new QComboBox, "cmbRoutineType");
    // Three empty items filled by index in retranslateForm: Start (01), Stop (02) and Request
    // results (03).
    cmbRoutineType->addItems({QString(), QString(), QString()});
    lblRoutineParams = named(new QLabel, "lblRoutineParams");
    edtRoutineParams = named(new QLineEdit, "edtRoutineParams");
    routineForm->addRow(lblRoutineId, edtRoutineId);
    routineForm->addRow(lblRoutineType, cmbRoutineType);
    routineForm->addRow(lblRoutineParams, edtRoutineParams);
    layout->addLayout(routineForm);
    auto* routineButtonLayout = named(new QHBoxLayout, "routineButtonLayout");
    btnRoutine = primary(named(new QPushButton, "btnRoutine"));
    routineButtonLayout->addWidget(btnRoutine);
    routineButtonLayout->addStretch();
    layout->addLayout(routineButtonLayout);
    lblRoutineResult = resultLabel("lblRoutineResult");
    layout->addWidget(lblRoutineResult);
    layout->addStretch();
    return page;
}

QWidget* DiagnosticsPanel::buildResetPage()
{
    auto* page = named(new QWidget, "pageReset");
    lblResetTitle = titleLabel("lblResetTitle");
    auto* layout = pageLayout(page, lblResetTitle);
    rbHardReset = named(new QRadioButton, "rbHardReset");
    // The three radio buttons share a parent, so Qt's automatic exclusivity lets only one be
    // checked. Checking Hard reset here means a choice exists before any click.
    rbHardReset->setChecked(true);
    rbKeyReset = named(new QRadioButton, "rbKeyReset");
    rbSoftReset = named(new QRadioButton, "rbSoftReset");
    layout->addWidget(rbHardReset);
    layout->addWidget(rbKeyReset);
    layout->addWidget(rbSoftReset);
    auto* resetButtonLayout = named(new QHBoxLayout, "resetButtonLayout");
    btnReset = primary(named(new QPushButton, "btnReset"), "danger");
    lblResetHint = named(new QLabel, "lblResetHint");
    lblResetHint->setWordWrap(true);
    resetButtonLayout->addWidget(btnReset);
    resetButtonLayout->addWidget(lblResetHint, 1);
    layout->addLayout(resetButtonLayout);
    lblResetResult = resultLabel("lblResetResult");
    layout->addWidget(lblResetResult);
    layout->addStretch();
    return page;
}

QWidget* DiagnosticsPanel::buildRawPage()
{
    auto* page = named(new QWidget, "pageRaw");
    lblRawTitle = titleLabel("lblRawTitle");
    auto* layout = pageLayout(page, lblRawTitle);
    lblRawRequest = named(new QLabel, "lblRawRequest");
    layout->addWidget(lblRawRequest);
    cmbRaw = named(new QComboBox, "cmbRaw");
    cmbRaw->setEditable(true);
    // With NoInsert, pressing Enter in the editable box does not add the typed request to its
    // items. The item list changes only through code.
    cmbRaw->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(cmbRaw);
    auto* rawOptionLayout = named(new QHBoxLayout, "rawOptionLayout");
    auto* rawChecks = named(new QVBoxLayout, "rawChecks");
    chkFunctional = named(new QCheckBox, "chkFunctional");
    chkSuppress = named(new QCheckBox, "chkSuppress");
    btnSendRaw = primary(named(new QPushButton, "btnSendRaw"));
    rawChecks->addWidget(chkFunctional);
    rawChecks->addWidget(chkSuppress);
    rawOptionLayout->addLayout(rawChecks);
    rawOptionLayout->addStretch();
    rawOptionLayout->addWidget(btnSendRaw);
    layout->addLayout(rawOptionLayout);
    lblRawResult = resultLabel("lblRawResult");
    layout->addWidget(lblRawResult);
    layout->addStretch();
    return page;
}

void DiagnosticsPanel::retranslateForm()
{
    // Called from the constructor and on every LanguageChange, it sets each visible text from its
    // English source through ft. The labels that are only cleared here (session state, history
    // count, detail title) get their content from other methods.
    setWindowTitle(ft("Diagnostics"));
    lblChannel->setText(ft("Channel"));
    lblPreset->setText(ft("ECU preset"));
    btnSavePreset->setText(ft("Save…"));
    btnSavePreset->setToolTip(ft("Save the current addressing as a preset"));
    lblRequestId->setText(ft("Request ID"));
    lblResponseId->setText(ft("Response ID"));
    lblFunctionalId->setText(ft("Functional ID"));
    edtFunctionalId->setToolTip(ft("Leave empty if functional addressing is not used"));
    lblIdType->setText(ft("ID type"));
    cmbIdType->setItemText(0, ft("11-bit"));
    cmbIdType->setItemText(1, ft("29-bit"));
    lblP2->setText(ft("Response timeout"));
    btnTransport->setText(ft("Transport…"));
    btnTransport->setToolTip(ft("ISO-TP transport parameters (padding, flow control, timeouts)"));
    lblSession->setText(ft("Diagnostic session"));
    btnSessionDefault->setText(ft("Default"));
    btnSessionProgramming->setText(ft("Programming"));
    btnSessionExtended->setText(ft("Extended"));
    lblTesterPresentTitle->setText(ft("Keep-alive"));
    // Placeholder text. fillServiceList, which always runs after this method, replaces it with the
    // interval held in m_config.testerPresentMs.
    chkTesterPresent->setText(ft("Every 2000 ms"));
    chkTesterPresent->setToolTip(ft("Send Tester Present (3E 80) in the background to keep a non-default session"));
    lblSessionState->clear();

    chkPadding->setText(ft("Pad frames to 8 bytes with"));
    lblBlockSize->setText(ft("Block size"));
    spnBlockSize->setToolTip(ft("Block size in the flow control frames this device sends (0 = no limit)"));
    lblStMin->setText(ft("STmin"));
    spnStMin->setToolTip(ft("Minimum gap between consecutive frames the ECU sends to this device"));
    lblNBs->setText(ft("Flow control timeout"));
    lblNCr->setText(ft("Consecutive frame timeout"));
    btnTransportDefaults->setText(ft("Defaults"));

    lblHistoryTitle->setText(ft("Request history"));
    lblHistoryCount->clear();
    btnCopyHistory->setText(ft("Copy"));
    btnExportHistory->setText(ft("Export…"));
    btnClearHistory->setText(ft("Clear"));
    tblHistory->setHorizontalHeaderLabels(
        {ft("Time"), ft("Addressing"), ft("Request"), ft("Response"), ft("Result"), ft("Time taken")});
    // The stretching result column gets only what the other columns leave, none in a narrow
    // pane: it keeps at least the room of its title (no other title is narrower than its texts).
    QHeaderView* header = tblHistory->horizontalHeader();
    // Resetting to the style's own minimum first means the max below is not taken against a value
    // left from an earlier language, which could keep a longer former title's width.
    header->setMinimumSectionSize(-1);  // the style's own least size, for the new texts
    // Section 4 is Result. Because the minimum applies to the whole header, no column can be
    // narrowed below the width of the Result title.
    header->setMinimumSectionSize(std::max(header->minimumSectionSize(), header->sectionSizeHint(4)));
    lblDetailTitle->clear();

    lblReadTitle->setText(ft("Read Data By Identifier (22)"));
    lblDid->setText(ft("DID"));
    btnRead->setText(ft("Read"));

    lblWriteTitle->setText(ft("Write Data By Identifier (2E)"));
    lblWriteDid->setText(ft("DID"));
    lblWriteFormat->setText(ft("Input as"));
    cmbWriteFormat->setItemText(0, ft("Text (ASCII)"));
    cmbWriteFormat->setItemText(1, ft("Hex"));
    lblWriteData->setText(ft("Data"));
    btnWrite->setText(ft("Write"));
    lblWriteHint->setText(ft("Writing usually requires the extended session and security access."));

    lblDtcTitle->setText(ft("Diagnostic Trouble Codes (19 02 / 14)"));
    lblDtcMask->setText(ft("Status filter"));
    cmbDtcMask->setItemText(0, ft("All (FF)"));
    cmbDtcMask->setItemText(1, ft("Confirmed (08)"));
    cmbDtcMask->setItemText(2, ft("Pending (04)"));
    cmbDtcMask->setItemText(3, ft("Test failed (01)"));
    btnReadDtc->setText(ft("Read DTCs"));
    btnClearDtc->setText(ft("Clear all…"));
    btnExportDtc->setText(ft("Export…"));
    tblDtc->setHorizontalHeaderLabels({ft("DTC"), ft("Raw"), ft("Status")});

    lblSecTitle->setText(ft("Security Access (27)"));
    lblSecLevel->setText(ft("Level"));
    btnRequestSeed->setText(ft("1. Request seed"));
    lblSeed->setText(ft("Seed"));
    btnCopySeed->setText(ft("Copy"));
    lblKey->setText(ft("Key"));
    edtKey->setPlaceholderText(ft("Key calculated from the seed (hex)"));
    btnSendKey->setText(ft("2. Send key"));
    chkSeedKeyDll->setText(ft("Calculate the key with a seed-key DLL"));
    chkSeedKeyDll->setToolTip(ft("After the seed arrives, the key is calculated with the ECU supplier's seed-key DLL "
                                 "and sent automatically"));
    edtSeedKeyDll->setPlaceholderText(ft("No DLL selected"));
    btnBrowseSeedKeyDll->setText(ft("Browse…"));
    lblSeedKeyOptions->setText(ft("DLL options"));
    edtSeedKeyOptions->setPlaceholderText(ft("Optional text passed to the DLL, as given by the ECU supplier"));
    lblSecHint->setText(ft("The key algorithm is defined by the ECU supplier. Calculate the key from the seed with "
                           "the supplier's tool and paste it here."));

    lblRoutineTitle->setText(ft("Routine Control (31)"));
    lblRoutineId->setText(ft("Routine ID"));
    lblRoutineType->setText(ft("Action"));
    cmbRoutineType->setItemText(0, ft("Start (01)"));
    cmbRoutineType->setItemText(1, ft("Stop (02)"));
    cmbRoutineType->setItemText(2, ft("Request results (03)"));
    lblRoutineParams->setText(ft("Parameters (hex, optional)"));
    btnRoutine->setText(ft("Run"));

    lblResetTitle->setText(ft("ECU Reset (11)"));
    rbHardReset->setText(ft("Hard reset (01)"));
    rbKeyReset->setText(ft("Key off/on reset (02)"));
    rbSoftReset->setText(ft("Soft reset (03)"));
    btnReset->setText(ft("Reset ECU…"));
    lblResetHint->setText(
        ft("After a reset the ECU returns to the default session and security access must be unlocked again."));

    lblRawTitle->setText(ft("Custom request"));
    lblRawRequest->setText(ft("Request (hex: service ID + parameters)"));
    chkFunctional->setText(ft("Functional addressing"));
    chkSuppress->setText(ft("Suppress positive response"));
    btnSendRaw->setText(ft("Send"));
}

void DiagnosticsPanel::connectWidgets()
{
    connect(&m_waitTicker, &QTimer::timeout, this, &DiagnosticsPanel::refreshWaitLine);
    connect(lstServices, &QListWidget::currentRowChanged, stkServices, &QStackedWidget::setCurrentIndex);
    // The session codes are fixed in the lambdas: 1 for Default, 2 for Programming and 3 for
    // Extended.
    connect(btnSessionDefault, &QPushButton::clicked, this, [this] { requestSession(1); });
    connect(btnSessionProgramming, &QPushButton::clicked, this, [this] { requestSession(2); });
    connect(btnSessionExtended, &QPushButton::clicked, this, [this] { requestSession(3); });
    connect(chkTesterPresent, &QCheckBox::toggled, this, &DiagnosticsPanel::onKeepAliveToggled);
    connect(btnRead, &QPushButton::clicked, this, &DiagnosticsPanel::onReadClicked);
    connect(edtDid, &QLineEdit::returnPressed, this, &DiagnosticsPanel::onReadClicked);
    connect(btnWrite, &QPushButton::clicked, this, &DiagnosticsPanel::writeDid);
    connect(btnReadDtc, &QPushButton::clicked, this, &DiagnosticsPanel::readDtcs);
    connect(btnClearDtc, &QPushButton::clicked, this, &DiagnosticsPanel::clearDtcs);
    connect(btnExportDtc, &QPushButton::clicked, this, &DiagnosticsPanel::exportDtcs);
    connect(btnRequestSeed, &QPushButton::clicked, this, &DiagnosticsPanel::requestSeed);
    connect(btnSendKey, &QPushButton::clicked, this, &DiagnosticsPanel::sendKey);
    connect(btnCopySeed, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(edtSeed->text()); });
    connect(btnBrowseSeedKeyDll, &QPushButton::clicked, this, &DiagnosticsPanel::browseSeedKeyDll);
    connect(chkSeedKeyDll, &QCheckBox::toggled, this, &DiagnosticsPanel::onSeedKeyDllToggled);
    connect(edtSeedKeyOptions, &QLineEdit::editingFinished, this, [this] {
        if (m_config.seedKeyOptions == edtSeedKeyOptions->text())
            return;
        m_config.seedKeyOptions = edtSeedKeyOptions->text();
        emitConfig();
    });
    connect(btnRoutine, &QPushButton::clicked, this, &DiagnosticsPanel::runRoutine);
    connect(btnReset, &QPushButton::clicked, this, &DiagnosticsPanel::resetEcu);
    connect(btnSendRaw, &QPushButton::clicked, this, &DiagnosticsPanel::sendRawRequest);
    // activated fires only when the user picks an entry. Index changes made while
    // rebuildEcuPresets refills the box therefore do not apply a preset.
    connect(cmbPreset, QOverload<int>::of(&QComboBox::activated), this, &DiagnosticsPanel::onPresetActivated);
    connect(btnSavePreset, &QToolButton::clicked, this, &DiagnosticsPanel::savePreset);
    connect(btnTransport, &QToolButton::toggled, transportFrame, &QWidget::setVisible);
    connect(btnTransportDefaults, &QPushButton::clicked, this, &DiagnosticsPanel::restoreTransportDefaults);
    // Line edits report on editingFinished, so partly typed IDs do not trigger an update. Spin
    // boxes report on every valueChanged, including each arrow step. The ID type and channel boxes
    // report on currentIndexChanged, which code-driven changes also emit.
    for (QLineEdit* edit : {edtRequestId, edtResponseId, edtFunctionalId, edtPadByte})
        connect(edit, &QLineEdit::editingFinished, this, &DiagnosticsPanel::onAddressingEdited);
    for (QSpinBox* box : {spnP2, spnBlockSize, spnStMin, spnNBs, spnNCr})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &DiagnosticsPanel::onAddressingEdited);
    for (QComboBox* box : {cmbIdType, cmbChannel})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DiagnosticsPanel::onAddressingEdited);
    connect(chkPadding, &QCheckBox::toggled, this, &DiagnosticsPanel::onAddressingEdited);
    // Only the new row is passed on. It is -1 when the table loses its current cell, for example
    // after it is cleared.
    connect(tblHistory, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showHistoryDetail(row); });
    connect(btnCopyHistory, &QPushButton::clicked, this, &DiagnosticsPanel::copyHistory);
    connect(btnExportHistory, &QPushButton::clicked, this, &DiagnosticsPanel::exportHistory);
    connect(btnClearHistory, &QPushButton::clicked, this, &DiagnosticsPanel::clearHistory);
}

void DiagnosticsPanel::fillServiceList()
{
    const int row = lstServices->currentRow();
    lstServices->clear();
    // Each entry is a caption and a service code, shown as two lines. These use tr rather than ft,
    // and their order must match the page order in buildForm.
    const QString rows[][2] = {
        {tr("Read data"), QStringLiteral("22")},
        {tr("Write data"), QStringLiteral("2E")},
        {tr("Trouble codes"), QStringLiteral("19 / 14")},
        {tr("Security access"), QStringLiteral("27")},
        {tr("Routine control"), QStringLiteral("31")},
        {tr("ECU reset"), QStringLiteral("11")},
        {tr("Custom request"), tr("Any service")},
    };
    // Two lines each. A line of Chinese is drawn in a taller fallback font than the item's own
    // font measures, so the height is measured with such a line and holds for every item.
    const QFontMetrics metrics(lstServices->font());
    // One height, from a two-line sample plus 8 pixels, is shared by every item so the rows line
    // up. Widths are measured per item from its own text plus 12 pixels.
    const int height = metrics.boundingRect(QRect(0, 0, 1000, 1000), 0, QStringLiteral("\u8bca\n\u8bca")).height() + 8;
    for (const auto& item : rows) {
        const QString text = item[0] + QLatin1Char('\n') + item[1];
        auto* entry = new QListWidgetItem(text, lstServices);
        entry->setSizeHint(QSize(metrics.boundingRect(QRect(0, 0, 1000, 1000), 0, text).width() + 12, height));
    }
    lstServices->setCurrentRow(row < 0 ? 0 : row);
    // Overrides the fixed 2000 ms text set by retranslateForm with the interval actually held in
    // the config.
    chkTesterPresent->setText(tr("Every %1 ms").arg(m_config.testerPresentMs));
    rebuildEcuPresets();
    rebuildDidPresetButtons();
    refreshSessionState();
    // While a request is busy, the button states are left as they are, so refilling the list
    // cannot re-enable actions in the middle of a request.
    if (!m_busy)
        updateActionState();
}

void DiagnosticsPanel::changeEvent(QEvent* event)
{
    // The lstServices check skips the work while the form is not built yet. retranslateForm must
    // run before fillServiceList, which overwrites the keep-alive text that retranslateForm sets.
    if (event->type() == QEvent::LanguageChange && lstServices) {
        retranslateForm();
        fillServiceList();
        updateSeedKeyUi();
    }
    // The base class still receives every event, including LanguageChange, after the panel's own
    // handling.
    QWidget::changeEvent(event);
}

} // namespace GUI::Widgets
