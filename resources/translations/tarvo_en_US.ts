<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>GUI::Dialogs::MessageDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Don't Save</source>
        <translation>Don't Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Show Details</translation>
    </message>
    <message>
        <source>Hide Details</source>
        <translation>Hide Details</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::InputDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CustomTitleBar</name>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>View</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::CustomTitleBar</name>
    <message>
        <source>AI Assistant</source>
        <translation>AI Assistant</translation>
    </message>
    <message>
        <source>New Project</source>
        <translation>New Project</translation>
    </message>
    <message>
        <source>Open Project...</source>
        <translation>Open Project...</translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation>Open Recent</translation>
    </message>
    <message>
        <source>Save Project</source>
        <translation>Save Project</translation>
    </message>
    <message>
        <source>Save Project As...</source>
        <translation>Save Project As...</translation>
    </message>
    <message>
        <source>Rename Project...</source>
        <translation>Rename Project...</translation>
    </message>
    <message>
        <source>Close Project</source>
        <translation>Close Project</translation>
    </message>
    <message>
        <source>Upload Project to Cloud...</source>
        <translation>Upload Project to Cloud...</translation>
    </message>
    <message>
        <source>Download Project from Cloud...</source>
        <translation>Download Project from Cloud...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>Clear Messages</source>
        <translation>Clear Messages</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Hide Left Dock</source>
        <translation>Hide Left Dock</translation>
    </message>
    <message>
        <source>Show All Docks</source>
        <translation>Show All Docks</translation>
    </message>
    <message>
        <source>Firmware Update...</source>
        <translation>Firmware Update...</translation>
    </message>
    <message>
        <source>Account...</source>
        <translation>Account...</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Send Feedback...</source>
        <translation>Send Feedback...</translation>
    </message>
    <message>
        <source>User Experience Improvement Program...</source>
        <translation>User Experience Improvement Program...</translation>
    </message>
    <message>
        <source>Send Crash Reports Automatically</source>
        <translation>Send Crash Reports Automatically</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Tarvo account (click for info / log out)</source>
        <translation>Tarvo account (click for info / log out)</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Log in to your Tarvo account</source>
        <translation>Log in to your Tarvo account</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximize</translation>
    </message>
</context>
<context>
    <name>GUI::MainWindow::TabManager</name>
    <message>
        <source>Move to New Window</source>
        <translation>Move to New Window</translation>
    </message>
    <message>
        <source>Return to main window</source>
        <translation>Return to main window</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::StatusBarWidget</name>
    <message>
        <source>Disconnected</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>Connected: %1</source>
        <translation>Connected: %1</translation>
    </message>
    <message>
        <source>Messages: %1 (Rx: %2, Tx: %3)</source>
        <translation>Messages: %1 (Rx: %2, Tx: %3)</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
</context>
<context>
    <name>FiltersPanel</name>
    <message>
        <source>Quick Filters</source>
        <translation>Quick Filters</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Bus</source>
        <translation>Bus</translation>
    </message>
    <message>
        <source>Dir</source>
        <translation>Dir</translation>
    </message>
    <message>
        <source>Advanced Filters</source>
        <translation>Advanced Filters</translation>
    </message>
    <message>
        <source>Filter Rules (Pass / Block by ID range)</source>
        <translation>Filter Rules (Pass / Block by ID range)</translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation>Add Rule</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::FiltersPanel</name>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>e.g. 0x100 or 100-1FF (hex)</source>
        <translation>e.g. 0x100 or 100-1FF (hex)</translation>
    </message>
    <message>
        <source>e.g.  id == 0x100 &amp;&amp; dlc &gt; 4 &amp;&amp; data[0] == 0xFF
fields: id dlc ch data[N] dir(rx/tx) bus(can/lin)
ops: == != &gt; &lt; &gt;= &lt;=   logic: &amp;&amp; || !  ( )
applied when you click away; combined with quick filter (AND)</source>
        <translation>e.g.  id == 0x100 &amp;&amp; dlc &gt; 4 &amp;&amp; data[0] == 0xFF
fields: id dlc ch data[N] dir(rx/tx) bus(can/lin)
ops: == != &gt; &lt; &gt;= &lt;=   logic: &amp;&amp; || !  ( )
applied when you click away; combined with quick filter (AND)</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>ID Min</source>
        <translation>ID Min</translation>
    </message>
    <message>
        <source>ID Max</source>
        <translation>ID Max</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Each row: Action (Pass/Block) over CAN ID range [ID Min, ID Max] (hex).
Block wins; if any Pass rule exists it acts as a whitelist.</source>
        <translation>Each row: Action (Pass/Block) over CAN ID range [ID Min, ID Max] (hex).
Block wins; if any Pass rule exists it acts as a whitelist.</translation>
    </message>
    <message>
        <source>Expression error: </source>
        <translation>Expression error: </translation>
    </message>
    <message>
        <source>Rule %1</source>
        <translation>Rule %1</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::ProjectExplorer</name>
    <message>
        <source>Hardware</source>
        <translation>Hardware</translation>
    </message>
    <message>
        <source>Databases</source>
        <translation>Databases</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>Transmit</source>
        <translation>Transmit</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>Logging</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>Signals</translation>
    </message>
    <message>
        <source>Replay</source>
        <translation>Replay</translation>
    </message>
    <message>
        <source>Network Statistics</source>
        <translation>Network Statistics</translation>
    </message>
    <message>
        <source>Databases (%1)</source>
        <translation>Databases (%1)</translation>
    </message>
    <message>
        <source>Drag DBC files here...</source>
        <translation>Drag DBC files here...</translation>
    </message>
    <message>
        <source>Parse failed: </source>
        <translation>Parse failed: </translation>
    </message>
    <message>
        <source>(parse failed)</source>
        <translation>(parse failed)</translation>
    </message>
    <message>
        <source>No project open yet</source>
        <translation>No project open yet</translation>
    </message>
    <message>
        <source>Create Project</source>
        <translation>Create Project</translation>
    </message>
    <message>
        <source>Open Project...</source>
        <translation>Open Project...</translation>
    </message>
    <message>
        <source>Open Hardware Config</source>
        <translation>Open Hardware Config</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Open Config</source>
        <translation>Open Config</translation>
    </message>
    <message>
        <source>Add Database...</source>
        <translation>Add Database...</translation>
    </message>
    <message>
        <source>Open Databases</source>
        <translation>Open Databases</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Open Filters Config</source>
        <translation>Open Filters Config</translation>
    </message>
    <message>
        <source>Open Transmit Config</source>
        <translation>Open Transmit Config</translation>
    </message>
    <message>
        <source>Open Logging Config</source>
        <translation>Open Logging Config</translation>
    </message>
    <message>
        <source>Open Diagnostics</source>
        <translation>Open Diagnostics</translation>
    </message>
</context>
<context>
    <name>DatabasesPanel</name>
    <message>
        <source>Add Database…</source>
        <translation>Add Database…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Apply to channels (none = all):</source>
        <translation>Apply to channels (none = all):</translation>
    </message>
    <message>
        <source>Filter by message / signal name...</source>
        <translation>Filter by message / signal name...</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>ID / @Bit</source>
        <translation>ID / @Bit</translation>
    </message>
    <message>
        <source>DLC / Len</source>
        <translation>DLC / Len</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Factor</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Receiver</source>
        <translation>Receiver</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Select a database from the Project Explorer.</source>
        <translation>Select a database from the Project Explorer.</translation>
    </message>
    <message>
        <source>%1 could not be read: %2</source>
        <translation>%1 could not be read: %2</translation>
    </message>
    <message>
        <source>%1   |   Version: %2   |   Messages: %3   |   Signals: %4</source>
        <translation>%1   |   Version: %2   |   Messages: %3   |   Signals: %4</translation>
    </message>
    <message>
        <source>%1   |   Frames: %2   |   Signals: %3</source>
        <translation>%1   |   Frames: %2   |   Signals: %3</translation>
    </message>
    <message>
        <source>Sender: </source>
        <translation>Sender: </translation>
    </message>
    <message>
        <source>signed</source>
        <translation>signed</translation>
    </message>
    <message>
        <source>unsigned</source>
        <translation>unsigned</translation>
    </message>
    <message>
        <source>Value table:</source>
        <translation>Value table:</translation>
    </message>
    <message numerus="yes">
        <source>(%n enum(s))</source>
        <translation><numerusform>(%n enum(s))</numerusform><numerusform>(%n enum(s))</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) skipped or read only in part:</source>
        <translation><numerusform>%n line skipped or read only in part:</numerusform><numerusform>%n lines skipped or read only in part:</numerusform></translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more (see the log)</source>
        <translation><numerusform>… and %n more (see the log)</numerusform><numerusform>… and %n more (see the log)</numerusform></translation>
    </message>
</context>
<context>
    <name>MessagePanel</name>
    <message>
        <source>Message Panel</source>
        <translation>Message Panel</translation>
    </message>
    <message>
        <source>Message Monitor</source>
        <translation>Message Monitor</translation>
    </message>
    <message>
        <source>Find ID, name, data or signal</source>
        <translation>Find ID, name, data or signal</translation>
    </message>
    <message>
        <source>Case-insensitive. Enter / F3: next match, Shift+Enter / Shift+F3: previous match, Esc: close.</source>
        <translation>Case-insensitive. Enter / F3: next match, Shift+Enter / Shift+F3: previous match, Esc: close.</translation>
    </message>
    <message>
        <source>All Columns</source>
        <translation>All Columns</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>Signals</translation>
    </message>
    <message>
        <source>Columns to search</source>
        <translation>Columns to search</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Previous match (Shift+F3)</source>
        <translation>Previous match (Shift+F3)</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Next match (F3)</source>
        <translation>Next match (F3)</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Close the find bar (Esc)</source>
        <translation>Close the find bar (Esc)</translation>
    </message>
    <message>
        <source>Display:</source>
        <translation>Display:</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>Show raw hex bytes only (hide DBC-decoded signals column)</source>
        <translation>Show raw hex bytes only (hide DBC-decoded signals column)</translation>
    </message>
    <message>
        <source>Physical</source>
        <translation>Physical</translation>
    </message>
    <message>
        <source>Show DBC-decoded signals only (hide raw data column)</source>
        <translation>Show DBC-decoded signals only (hide raw data column)</translation>
    </message>
    <message>
        <source>Both</source>
        <translation>Both</translation>
    </message>
    <message>
        <source>Show both raw hex and DBC-decoded signals</source>
        <translation>Show both raw hex and DBC-decoded signals</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>Overwrite</translation>
    </message>
    <message>
        <source>Overwrite mode: one row per CAN/LIN ID, updated in place. Off = scrolling append (every frame a new row).</source>
        <translation>Overwrite mode: one row per CAN/LIN ID, updated in place. Off = scrolling append (every frame a new row).</translation>
    </message>
    <message>
        <source>Mask Changed Bits</source>
        <translation>Mask Changed Bits</translation>
    </message>
    <message>
        <source>Overwrite mode: ignore the bits that have changed so far (counters, checksums). After that, only new changes are highlighted.</source>
        <translation>Overwrite mode: ignore the bits that have changed so far (counters, checksums). After that, only new changes are highlighted.</translation>
    </message>
    <message>
        <source>Clear Mask</source>
        <translation>Clear Mask</translation>
    </message>
    <message>
        <source>Highlight changes in all bits again</source>
        <translation>Highlight changes in all bits again</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Find messages by ID, name, data or signal (Ctrl+F)</source>
        <translation>Find messages by ID, name, data or signal (Ctrl+F)</translation>
    </message>
    <message>
        <source>Messages: %1</source>
        <translation>Messages: %1</translation>
    </message>
    <message>
        <source>ASC Log Files (*.asc)</source>
        <translation>ASC Log Files (*.asc)</translation>
    </message>
    <message>
        <source>BLF Log Files (*.blf)</source>
        <translation>BLF Log Files (*.blf)</translation>
    </message>
    <message>
        <source>PCAN Trace Files (*.trc)</source>
        <translation>PCAN Trace Files (*.trc)</translation>
    </message>
    <message>
        <source>Save Messages</source>
        <translation>Save Messages</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message numerus="yes">
        <source>None of the %n row(s) can be saved in this file format.</source>
        <translation><numerusform>None of the %n row(s) can be saved in this file format.</numerusform><numerusform>None of the %n row(s) can be saved in this file format.</numerusform></translation>
    </message>
    <message>
        <source>Cannot open file for writing:
%1</source>
        <translation>Cannot open file for writing:
%1</translation>
    </message>
    <message>
        <source>Saved %1 messages.</source>
        <translation>Saved %1 messages.</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Success</translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) left out: this file format cannot hold them.</source>
        <translation><numerusform>%n row(s) left out: this file format cannot hold them.</numerusform><numerusform>%n row(s) left out: this file format cannot hold them.</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%n reassembled J1939 transfer row(s) left out; their transport frames are saved.</source>
        <translation><numerusform>%n reassembled J1939 transfer row(s) left out; their transport frames are saved.</numerusform><numerusform>%n reassembled J1939 transfer row(s) left out; their transport frames are saved.</numerusform></translation>
    </message>
    <message>
        <source>Saved with omissions</source>
        <translation>Saved with omissions</translation>
    </message>
    <message>
        <source>Log Files (*.asc *.blf *.trc)</source>
        <translation>Log Files (*.asc *.blf *.trc)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>All Files (*)</translation>
    </message>
    <message>
        <source>Load Messages</source>
        <translation>Load Messages</translation>
    </message>
    <message>
        <source>Cannot open file for reading:
%1</source>
        <translation>Cannot open file for reading:
%1</translation>
    </message>
    <message>
        <source>No messages found in file:
%1</source>
        <translation>No messages found in file:
%1</translation>
    </message>
    <message>
        <source>Loaded %1 messages.</source>
        <translation>Loaded %1 messages.</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message numerus="yes">
        <source>%n match(es)</source>
        <translation><numerusform>%n match(es)</numerusform><numerusform>%n match(es)</numerusform></translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>No matches</translation>
    </message>
    <message numerus="yes">
        <source>Masked %n bit(s)</source>
        <translation><numerusform>Masked %n bit(s)</numerusform><numerusform>Masked %n bit(s)</numerusform></translation>
    </message>
    <message>
        <source>CAN error frame ×%1</source>
        <translation>CAN error frame ×%1</translation>
    </message>
    <message>
        <source>CAN error frame</source>
        <translation>CAN error frame</translation>
    </message>
    <message>
        <source>acknowledgment error</source>
        <translation>acknowledgment error</translation>
    </message>
    <message>
        <source>stuff error</source>
        <translation>stuff error</translation>
    </message>
    <message>
        <source>form error</source>
        <translation>form error</translation>
    </message>
    <message>
        <source>bit error</source>
        <translation>bit error</translation>
    </message>
    <message>
        <source>CRC error</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>other error</source>
        <translation>other error</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>error warning</source>
        <translation>error warning</translation>
    </message>
    <message>
        <source>error passive</source>
        <translation>error passive</translation>
    </message>
    <message>
        <source>bus off</source>
        <translation>bus off</translation>
    </message>
    <message>
        <source>TEC %1 / REC %2</source>
        <translation>TEC %1 / REC %2</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>No response from slave</source>
        <translation>No response from slave</translation>
    </message>
    <message>
        <source>Checksum error</source>
        <translation>Checksum error</translation>
    </message>
    <message>
        <source>global</source>
        <translation>global</translation>
    </message>
    <message>
        <source>PGN %1 (0x%2) · Priority %3 · Source 0x%4 · Destination %5</source>
        <translation>PGN %1 (0x%2) · Priority %3 · Source 0x%4 · Destination %5</translation>
    </message>
    <message>
        <source>Multi-packet message, reassembled</source>
        <translation>Multi-packet message, reassembled</translation>
    </message>
</context>
<context>
    <name>MessageTableModel</name>
    <message>
        <source>No.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Msg Name</source>
        <translation>Msg Name</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>Signals</translation>
    </message>
    <message>
        <source>bit %1 (DBC bit %2)</source>
        <translation>bit %1 (DBC bit %2)</translation>
    </message>
    <message>
        <source>Byte %1: %2</source>
        <translation>Byte %1: %2</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>No changes yet</source>
        <translation>No changes yet</translation>
    </message>
    <message>
        <source>Changed bits:</source>
        <translation>Changed bits:</translation>
    </message>
    <message>
        <source>Masked bits are not shown.</source>
        <translation>Masked bits are not shown.</translation>
    </message>
</context>
<context>
    <name>Diagnostics</name>
    <message>
        <source>Diagnostic Session Control</source>
        <translation>Diagnostic Session Control</translation>
    </message>
    <message>
        <source>ECU Reset</source>
        <translation>ECU Reset</translation>
    </message>
    <message>
        <source>Clear Diagnostic Information</source>
        <translation>Clear Diagnostic Information</translation>
    </message>
    <message>
        <source>Read DTC Information</source>
        <translation>Read DTC Information</translation>
    </message>
    <message>
        <source>Read Data By Identifier</source>
        <translation>Read Data By Identifier</translation>
    </message>
    <message>
        <source>Security Access</source>
        <translation>Security Access</translation>
    </message>
    <message>
        <source>Communication Control</source>
        <translation>Communication Control</translation>
    </message>
    <message>
        <source>Write Data By Identifier</source>
        <translation>Write Data By Identifier</translation>
    </message>
    <message>
        <source>Input Output Control</source>
        <translation>Input Output Control</translation>
    </message>
    <message>
        <source>Routine Control</source>
        <translation>Routine Control</translation>
    </message>
    <message>
        <source>Request Download</source>
        <translation>Request Download</translation>
    </message>
    <message>
        <source>Transfer Data</source>
        <translation>Transfer Data</translation>
    </message>
    <message>
        <source>Request Transfer Exit</source>
        <translation>Request Transfer Exit</translation>
    </message>
    <message>
        <source>Tester Present</source>
        <translation>Tester Present</translation>
    </message>
    <message>
        <source>Control DTC Setting</source>
        <translation>Control DTC Setting</translation>
    </message>
    <message>
        <source>General reject</source>
        <translation>General reject</translation>
    </message>
    <message>
        <source>Service not supported</source>
        <translation>Service not supported</translation>
    </message>
    <message>
        <source>Sub-function not supported</source>
        <translation>Sub-function not supported</translation>
    </message>
    <message>
        <source>Incorrect message length or invalid format</source>
        <translation>Incorrect message length or invalid format</translation>
    </message>
    <message>
        <source>Response too long</source>
        <translation>Response too long</translation>
    </message>
    <message>
        <source>Busy, repeat request</source>
        <translation>Busy, repeat request</translation>
    </message>
    <message>
        <source>Conditions not correct</source>
        <translation>Conditions not correct</translation>
    </message>
    <message>
        <source>Request sequence error</source>
        <translation>Request sequence error</translation>
    </message>
    <message>
        <source>No response from sub-net component</source>
        <translation>No response from sub-net component</translation>
    </message>
    <message>
        <source>Failure prevents execution of requested action</source>
        <translation>Failure prevents execution of requested action</translation>
    </message>
    <message>
        <source>Request out of range</source>
        <translation>Request out of range</translation>
    </message>
    <message>
        <source>Security access denied</source>
        <translation>Security access denied</translation>
    </message>
    <message>
        <source>Invalid key</source>
        <translation>Invalid key</translation>
    </message>
    <message>
        <source>Exceeded number of attempts</source>
        <translation>Exceeded number of attempts</translation>
    </message>
    <message>
        <source>Required time delay not expired</source>
        <translation>Required time delay not expired</translation>
    </message>
    <message>
        <source>Upload / download not accepted</source>
        <translation>Upload / download not accepted</translation>
    </message>
    <message>
        <source>Transfer data suspended</source>
        <translation>Transfer data suspended</translation>
    </message>
    <message>
        <source>General programming failure</source>
        <translation>General programming failure</translation>
    </message>
    <message>
        <source>Wrong block sequence counter</source>
        <translation>Wrong block sequence counter</translation>
    </message>
    <message>
        <source>Response pending</source>
        <translation>Response pending</translation>
    </message>
    <message>
        <source>Sub-function not supported in active session</source>
        <translation>Sub-function not supported in active session</translation>
    </message>
    <message>
        <source>Service not supported in active session</source>
        <translation>Service not supported in active session</translation>
    </message>
    <message>
        <source>Unknown negative response code</source>
        <translation>Unknown negative response code</translation>
    </message>
    <message>
        <source>The ECU does not support this service.</source>
        <translation>The ECU does not support this service.</translation>
    </message>
    <message>
        <source>The ECU does not support this sub-function.</source>
        <translation>The ECU does not support this sub-function.</translation>
    </message>
    <message>
        <source>Check the request length and parameters.</source>
        <translation>Check the request length and parameters.</translation>
    </message>
    <message>
        <source>The ECU is busy. Send the request again.</source>
        <translation>The ECU is busy. Send the request again.</translation>
    </message>
    <message>
        <source>The ECU is not in a state that allows this request (for example, vehicle speed or ignition).</source>
        <translation>The ECU is not in a state that allows this request (for example, vehicle speed or ignition).</translation>
    </message>
    <message>
        <source>Send the requests in the required order (for example, request the seed before sending the key).</source>
        <translation>Send the requests in the required order (for example, request the seed before sending the key).</translation>
    </message>
    <message>
        <source>The ECU does not support this identifier or parameter.</source>
        <translation>The ECU does not support this identifier or parameter.</translation>
    </message>
    <message>
        <source>Unlock it in Security Access first, then try again.</source>
        <translation>Unlock it in Security Access first, then try again.</translation>
    </message>
    <message>
        <source>The key is wrong. Request a new seed and calculate the key again.</source>
        <translation>The key is wrong. Request a new seed and calculate the key again.</translation>
    </message>
    <message>
        <source>Too many wrong keys. Wait for the delay to expire or reset the ECU.</source>
        <translation>Too many wrong keys. Wait for the delay to expire or reset the ECU.</translation>
    </message>
    <message>
        <source>Wait for the ECU's delay to expire before requesting a seed again.</source>
        <translation>Wait for the ECU's delay to expire before requesting a seed again.</translation>
    </message>
    <message>
        <source>Switch to the session this service requires (usually the extended session).</source>
        <translation>Switch to the session this service requires (usually the extended session).</translation>
    </message>
    <message>
        <source>Test failed</source>
        <translation>Test failed</translation>
    </message>
    <message>
        <source>Failed this operation cycle</source>
        <translation>Failed this operation cycle</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>Pending</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>Confirmed</translation>
    </message>
    <message>
        <source>Not completed since last clear</source>
        <translation>Not completed since last clear</translation>
    </message>
    <message>
        <source>Failed since last clear</source>
        <translation>Failed since last clear</translation>
    </message>
    <message>
        <source>Not completed this operation cycle</source>
        <translation>Not completed this operation cycle</translation>
    </message>
    <message>
        <source>Warning indicator requested</source>
        <translation>Warning indicator requested</translation>
    </message>
    <message>
        <source>Open a CAN channel in Hardware to use diagnostics.</source>
        <translation>Open a CAN channel in Hardware to use diagnostics.</translation>
    </message>
    <message>
        <source>This device does not support diagnostics. Diagnostics works with MZR-NVB and the simulated CAN device.</source>
        <translation>This device does not support diagnostics. Diagnostics works with MZR-NVB and the simulated CAN device.</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::DiagnosticsPanel</name>
    <message>
        <source>VIN</source>
        <translation>VIN</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Part number</source>
        <translation>Part number</translation>
    </message>
    <message>
        <source>Software version</source>
        <translation>Software version</translation>
    </message>
    <message>
        <source>Active session</source>
        <translation>Active session</translation>
    </message>
    <message>
        <source>Read data</source>
        <translation>Read data</translation>
    </message>
    <message>
        <source>Write data</source>
        <translation>Write data</translation>
    </message>
    <message>
        <source>Trouble codes</source>
        <translation>Trouble codes</translation>
    </message>
    <message>
        <source>Security access</source>
        <translation>Security access</translation>
    </message>
    <message>
        <source>Routine control</source>
        <translation>Routine control</translation>
    </message>
    <message>
        <source>ECU reset</source>
        <translation>ECU reset</translation>
    </message>
    <message>
        <source>Custom request</source>
        <translation>Custom request</translation>
    </message>
    <message>
        <source>Any service</source>
        <translation>Any service</translation>
    </message>
    <message>
        <source>Every %1 ms</source>
        <translation>Every %1 ms</translation>
    </message>
    <message>
        <source>Functional</source>
        <translation>Functional</translation>
    </message>
    <message>
        <source>Physical</source>
        <translation>Physical</translation>
    </message>
    <message>
        <source> (%1 ms)</source>
        <translation> (%1 ms)</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>The ECU was asked not to send a positive response.</source>
        <translation>The ECU was asked not to send a positive response.</translation>
    </message>
    <message>
        <source>Positive response</source>
        <translation>Positive response</translation>
    </message>
    <message numerus="yes">
        <source>%n byte(s)</source>
        <translation><numerusform>%n byte</numerusform><numerusform>%n bytes</numerusform></translation>
    </message>
    <message>
        <source>Negative response · NRC 0x%1 %2</source>
        <translation>Negative response · NRC 0x%1 %2</translation>
    </message>
    <message>
        <source>No response</source>
        <translation>No response</translation>
    </message>
    <message>
        <source>The ECU did not respond. Check that the bitrate matches the bus, the request / response IDs are correct, the ECU is powered, and the termination and wiring are in place.</source>
        <translation>The ECU did not respond. Check that the bitrate matches the bus, the request / response IDs are correct, the ECU is powered, and the termination and wiring are in place.</translation>
    </message>
    <message>
        <source>Device busy</source>
        <translation>Device busy</translation>
    </message>
    <message>
        <source>The previous request has not finished. Try again.</source>
        <translation>The previous request has not finished. Try again.</translation>
    </message>
    <message>
        <source>Response does not match</source>
        <translation>Response does not match</translation>
    </message>
    <message>
        <source>The response was not for this request (possibly a late reply to an earlier request) and was ignored. Send the request again.</source>
        <translation>The response was not for this request (possibly a late reply to an earlier request) and was ignored. Send the request again.</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Connect the device and open the CAN channel in Hardware.</source>
        <translation>Connect the device and open the CAN channel in Hardware.</translation>
    </message>
    <message>
        <source>Not supported</source>
        <translation>Not supported</translation>
    </message>
    <message>
        <source>The device firmware does not support this. Update the firmware.</source>
        <translation>The device firmware does not support this. Update the firmware.</translation>
    </message>
    <message>
        <source>Invalid request</source>
        <translation>Invalid request</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>No response needed</source>
        <translation>No response needed</translation>
    </message>
    <message>
        <source>Positive</source>
        <translation>Positive</translation>
    </message>
    <message>
        <source>Negative</source>
        <translation>Negative</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Busy</translation>
    </message>
    <message>
        <source>Mismatch</source>
        <translation>Mismatch</translation>
    </message>
    <message>
        <source>Positive response suppressed</source>
        <translation>Positive response suppressed</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Addressing</source>
        <translation>Addressing</translation>
    </message>
    <message>
        <source>Request</source>
        <translation>Request</translation>
    </message>
    <message>
        <source>Response</source>
        <translation>Response</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Time taken (ms)</source>
        <translation>Time taken (ms)</translation>
    </message>
    <message>
        <source>Enter a functional ID to use functional addressing.</source>
        <translation>Enter a functional ID to use functional addressing.</translation>
    </message>
    <message>
        <source>Waiting for the ECU response… %1 s</source>
        <translation>Waiting for the ECU response… %1 s</translation>
    </message>
    <message>
        <source>The device firmware does not support custom transport parameters. Update the device firmware, or restore the defaults in Transport.</source>
        <translation>The device firmware does not support custom transport parameters. Update the device firmware, or restore the defaults in Transport.</translation>
    </message>
    <message>
        <source>The addressing could not be applied to the device.</source>
        <translation>The addressing could not be applied to the device.</translation>
    </message>
    <message>
        <source>The request ID is not a valid CAN ID.</source>
        <translation>The request ID is not a valid CAN ID.</translation>
    </message>
    <message>
        <source>The response ID is not a valid CAN ID.</source>
        <translation>The response ID is not a valid CAN ID.</translation>
    </message>
    <message>
        <source>The functional ID is not a valid CAN ID.</source>
        <translation>The functional ID is not a valid CAN ID.</translation>
    </message>
    <message>
        <source>The padding byte must be a hex value from 00 to FF.</source>
        <translation>The padding byte must be a hex value from 00 to FF.</translation>
    </message>
    <message>
        <source>Connect a MZR-NVB (or the simulated CAN device) in Hardware and open a CAN channel to use diagnostics.</source>
        <translation>Connect a MZR-NVB (or the simulated CAN device) in Hardware and open a CAN channel to use diagnostics.</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message numerus="yes">
        <source>%n record(s)</source>
        <translation><numerusform>%n record</numerusform><numerusform>%n records</numerusform></translation>
    </message>
    <message>
        <source>%1 · %2 addressing · %3 ms</source>
        <translation>%1 · %2 addressing · %3 ms</translation>
    </message>
    <message>
        <source>functional</source>
        <translation>functional</translation>
    </message>
    <message>
        <source>physical</source>
        <translation>physical</translation>
    </message>
    <message>
        <source>Request:  %1
Response: %2</source>
        <translation>Request:  %1
Response: %2</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>Cannot write the file.</source>
        <translation>Cannot write the file.</translation>
    </message>
    <message>
        <source>Export request history</source>
        <translation>Export request history</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Default session</source>
        <translation>Default session</translation>
    </message>
    <message>
        <source>Programming session</source>
        <translation>Programming session</translation>
    </message>
    <message>
        <source>Extended session</source>
        <translation>Extended session</translation>
    </message>
    <message>
        <source> · keep-alive on</source>
        <translation> · keep-alive on</translation>
    </message>
    <message>
        <source>Enter the DID as 4 hex digits, for example F190.</source>
        <translation>Enter the DID as 4 hex digits, for example F190.</translation>
    </message>
    <message>
        <source>Text: %1
Hex:  %2 (%3 bytes)</source>
        <translation>Text: %1
Hex:  %2 (%3 bytes)</translation>
    </message>
    <message>
        <source>The data is not valid hex.</source>
        <translation>The data is not valid hex.</translation>
    </message>
    <message>
        <source>Enter the data to write.</source>
        <translation>Enter the data to write.</translation>
    </message>
    <message>
        <source>DTC</source>
        <translation>DTC</translation>
    </message>
    <message>
        <source>Raw</source>
        <translation>Raw</translation>
    </message>
    <message>
        <source>Status byte</source>
        <translation>Status byte</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message numerus="yes">
        <source>%n DTC(s) · status availability mask %1</source>
        <translation><numerusform>%n DTC · status availability mask %1</numerusform><numerusform>%n DTCs · status availability mask %1</numerusform></translation>
    </message>
    <message>
        <source>Clear DTCs</source>
        <translation>Clear DTCs</translation>
    </message>
    <message>
        <source>Clear all trouble codes stored in the ECU? This cannot be undone.</source>
        <translation>Clear all trouble codes stored in the ECU? This cannot be undone.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Read the DTCs first.</source>
        <translation>Read the DTCs first.</translation>
    </message>
    <message>
        <source>Export DTCs</source>
        <translation>Export DTCs</translation>
    </message>
    <message>
        <source>The security level must be an odd hex value, for example 01.</source>
        <translation>The security level must be an odd hex value, for example 01.</translation>
    </message>
    <message>
        <source>Already unlocked</source>
        <translation>Already unlocked</translation>
    </message>
    <message>
        <source>Enter the key as hex bytes, for example 12 34 56 78.</source>
        <translation>Enter the key as hex bytes, for example 12 34 56 78.</translation>
    </message>
    <message>
        <source>Unlocked (level %1)</source>
        <translation>Unlocked (level %1)</translation>
    </message>
    <message>
        <source>Enter the routine ID as 4 hex digits, for example FF00.</source>
        <translation>Enter the routine ID as 4 hex digits, for example FF00.</translation>
    </message>
    <message>
        <source>The parameters are not valid hex.</source>
        <translation>The parameters are not valid hex.</translation>
    </message>
    <message>
        <source>Result: %1</source>
        <translation>Result: %1</translation>
    </message>
    <message>
        <source>Reset ECU</source>
        <translation>Reset ECU</translation>
    </message>
    <message>
        <source>Reset the ECU now? Communication with it stops briefly during the reset.</source>
        <translation>Reset the ECU now? Communication with it stops briefly during the reset.</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Enter the request as hex bytes, for example 22 F1 90.</source>
        <translation>Enter the request as hex bytes, for example 22 F1 90.</translation>
    </message>
    <message>
        <source>Seed-key DLL not loaded: %1</source>
        <translation>Seed-key DLL not loaded: %1</translation>
    </message>
    <message>
        <source>OBD standard</source>
        <translation>OBD standard</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Save ECU preset</source>
        <translation>Save ECU preset</translation>
    </message>
    <message>
        <source>Preset name (for example, the ECU name):</source>
        <translation>Preset name (for example, the ECU name):</translation>
    </message>
    <message>
        <source>Seed-Key DLL</source>
        <translation>Seed-Key DLL</translation>
    </message>
    <message>
        <source>The project asks to load the seed-key DLL
%1

It runs inside this program with your rights. Load it only if you trust the project and the file.</source>
        <translation>The project asks to load the seed-key DLL
%1

It runs inside this program with your rights. Load it only if you trust the project and the file.</translation>
    </message>
    <message>
        <source>DLL files (*.dll)</source>
        <translation>DLL files (*.dll)</translation>
    </message>
    <message>
        <source>DLL files (*.dll *.so)</source>
        <translation>DLL files (*.dll *.so)</translation>
    </message>
    <message>
        <source>Select Seed-Key DLL</source>
        <translation>Select Seed-Key DLL</translation>
    </message>
    <message>
        <source>After the seed arrives, the key is calculated with the DLL and sent automatically.</source>
        <translation>After the seed arrives, the key is calculated with the DLL and sent automatically.</translation>
    </message>
    <message>
        <source>The key algorithm is defined by the ECU supplier. Select the supplier&apos;s seed-key DLL above, or calculate the key with the supplier&apos;s tool and paste it here.</source>
        <translation>The key algorithm is defined by the ECU supplier. Select the supplier&apos;s seed-key DLL above, or calculate the key with the supplier&apos;s tool and paste it here.</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::FirmwareUpdateDialog</name>
    <message>
        <source>No MZR-NVB device found. Connect the device and click Refresh.</source>
        <translation>No MZR-NVB device found. Connect the device and click Refresh.</translation>
    </message>
    <message>
        <source>More than one device is connected. Keep only the device to be updated connected.</source>
        <translation>More than one device is connected. Keep only the device to be updated connected.</translation>
    </message>
    <message>
        <source>The device is in use. Disconnect it in the Devices panel first.</source>
        <translation>The device is in use. Disconnect it in the Devices panel first.</translation>
    </message>
    <message>
        <source>The selected file is not a valid firmware package.</source>
        <translation>The selected file is not a valid firmware package.</translation>
    </message>
    <message>
        <source>This firmware is not for this device&apos;s hardware. Nothing was installed; the device still runs its previous firmware.</source>
        <translation>This firmware is not for this device&apos;s hardware. Nothing was installed; the device still runs its previous firmware.</translation>
    </message>
    <message>
        <source>The device rejected the firmware.</source>
        <translation>The device rejected the firmware.</translation>
    </message>
    <message>
        <source>Communication with the device failed. The device still runs its previous firmware; you can try again.</source>
        <translation>Communication with the device failed. The device still runs its previous firmware; you can try again.</translation>
    </message>
    <message>
        <source>The device did not reconnect in time.</source>
        <translation>The device did not reconnect in time.</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::DevicePanel</name>
    <message>
        <source>Available Devices</source>
        <translation>Available Devices</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Refreshing...</source>
        <translation>Refreshing...</translation>
    </message>
    <message>
        <source>Channel Configuration</source>
        <translation>Channel Configuration</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Select a device from the list</source>
        <translation>Select a device from the list</translation>
    </message>
    <message>
        <source>No devices found</source>
        <translation>No devices found</translation>
    </message>
    <message>
        <source>Simulated Devices</source>
        <translation>Simulated Devices</translation>
    </message>
    <message>
        <source>Simulated CAN Device</source>
        <translation>Simulated CAN Device</translation>
    </message>
    <message>
        <source>Simulated LIN Device</source>
        <translation>Simulated LIN Device</translation>
    </message>
    <message>
        <source>Simulated %1 Channel %2</source>
        <translation>Simulated %1 Channel %2</translation>
    </message>
    <message>
        <source>%1 Channel %2</source>
        <translation>%1 Channel %2</translation>
    </message>
    <message>
        <source>Firmware %1 · Hardware %2</source>
        <translation>Firmware %1 · Hardware %2</translation>
    </message>
    <message>
        <source>Please enable at least one channel before connecting</source>
        <translation>Please enable at least one channel before connecting</translation>
    </message>
    <message>
        <source>Baud:</source>
        <translation>Baud:</translation>
    </message>
    <message>
        <source>Role:</source>
        <translation>Role:</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>Slave</translation>
    </message>
    <message>
        <source>Show no-response</source>
        <translation>Show no-response</translation>
    </message>
    <message>
        <source>Slave (monitoring) only: show headers sent by the master that no slave answered. Off by default, since some frames are normally unanswered (e.g. event-triggered frames).</source>
        <translation>Slave (monitoring) only: show headers sent by the master that no slave answered. Off by default, since some frames are normally unanswered (e.g. event-triggered frames).</translation>
    </message>
    <message>
        <source>Custom timing</source>
        <translation>Custom timing</translation>
    </message>
    <message>
        <source>120 Ohm termination</source>
        <translation>120 Ohm termination</translation>
    </message>
    <message>
        <source>Connect the device&apos;s built-in 120 Ohm terminating resistor on this channel. Takes effect when connecting; disconnect first to change it.</source>
        <translation>Connect the device&apos;s built-in 120 Ohm terminating resistor on this channel. Takes effect when connecting; disconnect first to change it.</translation>
    </message>
    <message>
        <source>Receive filter</source>
        <translation>Receive filter</translation>
    </message>
    <message>
        <source>CAN FD</source>
        <translation>CAN FD</translation>
    </message>
    <message>
        <source>Open this channel as CAN FD: send and receive frames of up to 64 bytes, optionally with a faster data phase. Takes effect when connecting.</source>
        <translation>Open this channel as CAN FD: send and receive frames of up to 64 bytes, optionally with a faster data phase. Takes effect when connecting.</translation>
    </message>
    <message>
        <source>Data:</source>
        <translation>Data:</translation>
    </message>
    <message>
        <source>Data phase bit rate, used by CAN FD frames sent with bit rate switch (BRS)</source>
        <translation>Data phase bit rate, used by CAN FD frames sent with bit rate switch (BRS)</translation>
    </message>
    <message>
        <source>Receive filter on</source>
        <translation>Receive filter on</translation>
    </message>
    <message>
        <source>● Connected</source>
        <translation>● Connected</translation>
    </message>
    <message>
        <source>○ Idle</source>
        <translation>○ Idle</translation>
    </message>
    <message>
        <source>Only receive listed IDs</source>
        <translation>Only receive listed IDs</translation>
    </message>
    <message>
        <source>Don&apos;t receive listed IDs</source>
        <translation>Don&apos;t receive listed IDs</translation>
    </message>
    <message>
        <source>e.g. 100-1FF, 7E8, 18DA00F1 (hex)</source>
        <translation>e.g. 100-1FF, 7E8, 18DA00F1 (hex)</translation>
    </message>
    <message>
        <source>BRP:</source>
        <translation>BRP:</translation>
    </message>
    <message>
        <source>TSEG1:</source>
        <translation>TSEG1:</translation>
    </message>
    <message>
        <source>TSEG2:</source>
        <translation>TSEG2:</translation>
    </message>
    <message>
        <source>SJW:</source>
        <translation>SJW:</translation>
    </message>
    <message>
        <source>Data BRP:</source>
        <translation>Data BRP:</translation>
    </message>
    <message>
        <source>Sample point %1% · %2 tq · actual %3 kbit/s</source>
        <translation>Sample point %1% · %2 tq · actual %3 kbit/s</translation>
    </message>
    <message>
        <source>  ⚠ ≠ baud %1k</source>
        <translation>  ⚠ ≠ baud %1k</translation>
    </message>
    <message>
        <source>Data phase: sample point %1% · %2 tq · actual %3 kbit/s</source>
        <translation>Data phase: sample point %1% · %2 tq · actual %3 kbit/s</translation>
    </message>
    <message>
        <source>  ⚠ ≠ data %1k</source>
        <translation>  ⚠ ≠ data %1k</translation>
    </message>
    <message>
        <source>enter at least one ID</source>
        <translation>enter at least one ID</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a hex ID</source>
        <translation>&quot;%1&quot; is not a hex ID</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: start is greater than end</source>
        <translation>&quot;%1&quot;: start is greater than end</translation>
    </message>
    <message>
        <source>&quot;%1&quot; crosses 7FF: write standard and extended IDs separately</source>
        <translation>&quot;%1&quot; crosses 7FF: write standard and extended IDs separately</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is above 1FFFFFFF</source>
        <translation>&quot;%1&quot; is above 1FFFFFFF</translation>
    </message>
    <message>
        <source>at most 30 entries</source>
        <translation>at most 30 entries</translation>
    </message>
    <message>
        <source>Filter received frames by CAN ID. On devices that support it the filtering is done on the device, so filtered frames do not use USB bandwidth. Your own transmitted frames are always shown, and diagnostics keep working. Filtered frames are not recorded either.
IDs in hex, separated by commas: single IDs or ranges such as 100-1FF; IDs above 7FF are extended frames; add x for a short extended ID (e.g. 100x). Up to 30 entries. Takes effect when connecting.</source>
        <translation>Filter received frames by CAN ID. On devices that support it the filtering is done on the device, so filtered frames do not use USB bandwidth. Your own transmitted frames are always shown, and diagnostics keep working. Filtered frames are not recorded either.
IDs in hex, separated by commas: single IDs or ranges such as 100-1FF; IDs above 7FF are extended frames; add x for a short extended ID (e.g. 100x). Up to 30 entries. Takes effect when connecting.</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::HelpDialog</name>
    <message>
        <source>en_US</source>
        <comment>language folder of the built-in help content</comment>
        <translation>en_US</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::SignalExportDialog</name>
    <message numerus="yes">
        <source>%1 of %n signal(s) selected</source>
        <translation><numerusform>%1 of %n signal selected</numerusform><numerusform>%1 of %n signals selected</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%1 · %n frame(s)</source>
        <translation><numerusform>%1 · %n frame</numerusform><numerusform>%1 · %n frames</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>Exported %n record(s) to %1</source>
        <translation><numerusform>Exported %n record to %1</numerusform><numerusform>Exported %n records to %1</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>Exported %n row(s) to %1</source>
        <translation><numerusform>Exported %n row to %1</numerusform><numerusform>Exported %n rows to %1</numerusform></translation>
    </message>
</context>
<context>
    <name>DiagnosticsPanel</name>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>ECU preset</source>
        <translation>ECU preset</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>Save the current addressing as a preset</source>
        <translation>Save the current addressing as a preset</translation>
    </message>
    <message>
        <source>Request ID</source>
        <translation>Request ID</translation>
    </message>
    <message>
        <source>Response ID</source>
        <translation>Response ID</translation>
    </message>
    <message>
        <source>Functional ID</source>
        <translation>Functional ID</translation>
    </message>
    <message>
        <source>Leave empty if functional addressing is not used</source>
        <translation>Leave empty if functional addressing is not used</translation>
    </message>
    <message>
        <source>ID type</source>
        <translation>ID type</translation>
    </message>
    <message>
        <source>11-bit</source>
        <translation>11-bit</translation>
    </message>
    <message>
        <source>29-bit</source>
        <translation>29-bit</translation>
    </message>
    <message>
        <source>Response timeout</source>
        <translation>Response timeout</translation>
    </message>
    <message>
        <source>Transport…</source>
        <translation>Transport…</translation>
    </message>
    <message>
        <source>ISO-TP transport parameters (padding, flow control, timeouts)</source>
        <translation>ISO-TP transport parameters (padding, flow control, timeouts)</translation>
    </message>
    <message>
        <source>Diagnostic session</source>
        <translation>Diagnostic session</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Programming</source>
        <translation>Programming</translation>
    </message>
    <message>
        <source>Extended</source>
        <translation>Extended</translation>
    </message>
    <message>
        <source>Keep-alive</source>
        <translation>Keep-alive</translation>
    </message>
    <message>
        <source>Every 2000 ms</source>
        <translation>Every 2000 ms</translation>
    </message>
    <message>
        <source>Send Tester Present (3E 80) in the background to keep a non-default session</source>
        <translation>Send Tester Present (3E 80) in the background to keep a non-default session</translation>
    </message>
    <message>
        <source>Pad frames to 8 bytes with</source>
        <translation>Pad frames to 8 bytes with</translation>
    </message>
    <message>
        <source>Block size</source>
        <translation>Block size</translation>
    </message>
    <message>
        <source>Block size in the flow control frames this device sends (0 = no limit)</source>
        <translation>Block size in the flow control frames this device sends (0 = no limit)</translation>
    </message>
    <message>
        <source>STmin</source>
        <translation>STmin</translation>
    </message>
    <message>
        <source>Minimum gap between consecutive frames the ECU sends to this device</source>
        <translation>Minimum gap between consecutive frames the ECU sends to this device</translation>
    </message>
    <message>
        <source>Flow control timeout</source>
        <translation>Flow control timeout</translation>
    </message>
    <message>
        <source>Consecutive frame timeout</source>
        <translation>Consecutive frame timeout</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>Request history</source>
        <translation>Request history</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Addressing</source>
        <translation>Addressing</translation>
    </message>
    <message>
        <source>Request</source>
        <translation>Request</translation>
    </message>
    <message>
        <source>Response</source>
        <translation>Response</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Time taken</source>
        <translation>Time taken</translation>
    </message>
    <message>
        <source>Read Data By Identifier (22)</source>
        <translation>Read Data By Identifier (22)</translation>
    </message>
    <message>
        <source>DID</source>
        <translation>DID</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Write Data By Identifier (2E)</source>
        <translation>Write Data By Identifier (2E)</translation>
    </message>
    <message>
        <source>Input as</source>
        <translation>Input as</translation>
    </message>
    <message>
        <source>Text (ASCII)</source>
        <translation>Text (ASCII)</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Writing usually requires the extended session and security access.</source>
        <translation>Writing usually requires the extended session and security access.</translation>
    </message>
    <message>
        <source>Diagnostic Trouble Codes (19 02 / 14)</source>
        <translation>Diagnostic Trouble Codes (19 02 / 14)</translation>
    </message>
    <message>
        <source>Status filter</source>
        <translation>Status filter</translation>
    </message>
    <message>
        <source>All (FF)</source>
        <translation>All (FF)</translation>
    </message>
    <message>
        <source>Confirmed (08)</source>
        <translation>Confirmed (08)</translation>
    </message>
    <message>
        <source>Pending (04)</source>
        <translation>Pending (04)</translation>
    </message>
    <message>
        <source>Test failed (01)</source>
        <translation>Test failed (01)</translation>
    </message>
    <message>
        <source>Read DTCs</source>
        <translation>Read DTCs</translation>
    </message>
    <message>
        <source>Clear all…</source>
        <translation>Clear all…</translation>
    </message>
    <message>
        <source>DTC</source>
        <translation>DTC</translation>
    </message>
    <message>
        <source>Raw</source>
        <translation>Raw</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Security Access (27)</source>
        <translation>Security Access (27)</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>1. Request seed</source>
        <translation>1. Request seed</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Seed</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Key calculated from the seed (hex)</source>
        <translation>Key calculated from the seed (hex)</translation>
    </message>
    <message>
        <source>2. Send key</source>
        <translation>2. Send key</translation>
    </message>
    <message>
        <source>Calculate the key with a seed-key DLL</source>
        <translation>Calculate the key with a seed-key DLL</translation>
    </message>
    <message>
        <source>After the seed arrives, the key is calculated with the ECU supplier&apos;s seed-key DLL and sent automatically</source>
        <translation>After the seed arrives, the key is calculated with the ECU supplier&apos;s seed-key DLL and sent automatically</translation>
    </message>
    <message>
        <source>No DLL selected</source>
        <translation>No DLL selected</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>DLL options</source>
        <translation>DLL options</translation>
    </message>
    <message>
        <source>Optional text passed to the DLL, as given by the ECU supplier</source>
        <translation>Optional text passed to the DLL, as given by the ECU supplier</translation>
    </message>
    <message>
        <source>The key algorithm is defined by the ECU supplier. Calculate the key from the seed with the supplier&apos;s tool and paste it here.</source>
        <translation>The key algorithm is defined by the ECU supplier. Calculate the key from the seed with the supplier&apos;s tool and paste it here.</translation>
    </message>
    <message>
        <source>Routine Control (31)</source>
        <translation>Routine Control (31)</translation>
    </message>
    <message>
        <source>Routine ID</source>
        <translation>Routine ID</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Start (01)</source>
        <translation>Start (01)</translation>
    </message>
    <message>
        <source>Stop (02)</source>
        <translation>Stop (02)</translation>
    </message>
    <message>
        <source>Request results (03)</source>
        <translation>Request results (03)</translation>
    </message>
    <message>
        <source>Parameters (hex, optional)</source>
        <translation>Parameters (hex, optional)</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>ECU Reset (11)</source>
        <translation>ECU Reset (11)</translation>
    </message>
    <message>
        <source>Hard reset (01)</source>
        <translation>Hard reset (01)</translation>
    </message>
    <message>
        <source>Key off/on reset (02)</source>
        <translation>Key off/on reset (02)</translation>
    </message>
    <message>
        <source>Soft reset (03)</source>
        <translation>Soft reset (03)</translation>
    </message>
    <message>
        <source>Reset ECU…</source>
        <translation>Reset ECU…</translation>
    </message>
    <message>
        <source>After a reset the ECU returns to the default session and security access must be unlocked again.</source>
        <translation>After a reset the ECU returns to the default session and security access must be unlocked again.</translation>
    </message>
    <message>
        <source>Custom request</source>
        <translation>Custom request</translation>
    </message>
    <message>
        <source>Request (hex: service ID + parameters)</source>
        <translation>Request (hex: service ID + parameters)</translation>
    </message>
    <message>
        <source>Functional addressing</source>
        <translation>Functional addressing</translation>
    </message>
    <message>
        <source>Suppress positive response</source>
        <translation>Suppress positive response</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>Core::Diagnostics::SeedKeyDll</name>
    <message>
        <source>Running this library was not allowed.</source>
        <translation>Running this library was not allowed.</translation>
    </message>
</context>
<context>
    <name>Core::Scripting::ScriptHost</name>
    <message>
        <source>Line %1: </source>
        <translation>Line %1: </translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>Script file not found: %1</source>
        <translation>Script file not found: %1</translation>
    </message>
    <message>
        <source>Cannot start Python (%1). Check the Python interpreter setting.</source>
        <translation>Cannot start Python (%1). Check the Python interpreter setting.</translation>
    </message>
    <message>
        <source>Cannot send on %1</source>
        <translation>Cannot send on %1</translation>
    </message>
    <message>
        <source>Did not stop within 3 s (possibly a loop in on_stop); ended forcibly</source>
        <translation>Did not stop within 3 s (possibly a loop in on_stop); ended forcibly</translation>
    </message>
    <message>
        <source>Script process crashed</source>
        <translation>Script process crashed</translation>
    </message>
    <message>
        <source>Script process exited with code %1</source>
        <translation>Script process exited with code %1</translation>
    </message>
</context>
<context>
    <name>GUI::MainWindow::ScriptController</name>
    <message>
        <source>Cannot keep up, dropped %1 frames (subscribe only the IDs you need, or move slow work out of the handler)</source>
        <translation>Cannot keep up, dropped %1 frames (subscribe only the IDs you need, or move slow work out of the handler)</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Stopped (the script ended)</source>
        <translation>Stopped (the script ended)</translation>
    </message>
    <message>
        <source>Line %1: %2. The script has stopped.</source>
        <translation>Line %1: %2. The script has stopped.</translation>
    </message>
    <message>
        <source>%1. The script has stopped.</source>
        <translation>%1. The script has stopped.</translation>
    </message>
    <message>
        <source>%1 changed after it started; run it again to apply</source>
        <translation>%1 changed after it started; run it again to apply</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::ScriptPanel</name>
    <message>
        <source>New…</source>
        <translation>New…</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>Add…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Stop All</source>
        <translation>Stop All</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Open in External Editor</source>
        <translation>Open in External Editor</translation>
    </message>
    <message>
        <source>Write with AI…</source>
        <translation>Write with AI…</translation>
    </message>
    <message>
        <source>Describe what the script should do and let the AI write it</source>
        <translation>Describe what the script should do and let the AI write it</translation>
    </message>
    <message>
        <source>Modify with AI…</source>
        <translation>Modify with AI…</translation>
    </message>
    <message>
        <source>Tell the AI how to change this script</source>
        <translation>Tell the AI how to change this script</translation>
    </message>
    <message>
        <source>Fix with AI</source>
        <translation>Fix with AI</translation>
    </message>
    <message>
        <source>Let the AI find the cause and propose a fix</source>
        <translation>Let the AI find the cause and propose a fix</translation>
    </message>
    <message>
        <source>Select a script under Scripts in the Project Explorer, or create one with &quot;New…&quot;.</source>
        <translation>Select a script under Scripts in the Project Explorer, or create one with &quot;New…&quot;.</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Save Script</source>
        <translation>Save Script</translation>
    </message>
    <message>
        <source>%1 has unsaved changes. Save them?</source>
        <translation>%1 has unsaved changes. Save them?</translation>
    </message>
    <message>
        <source>Cannot save %1</source>
        <translation>Cannot save %1</translation>
    </message>
    <message>
        <source>· file not found</source>
        <translation>· file not found</translation>
    </message>
    <message>
        <source>· modified</source>
        <translation>· modified</translation>
    </message>
    <message>
        <source>· saved</source>
        <translation>· saved</translation>
    </message>
    <message>
        <source>Run Again</source>
        <translation>Run Again</translation>
    </message>
    <message>
        <source>Python: automatic</source>
        <translation>Python: automatic</translation>
    </message>
    <message>
        <source>Python: %1</source>
        <translation>Python: %1</translation>
    </message>
    <message>
        <source>Starting…</source>
        <translation>Starting…</translation>
    </message>
    <message>
        <source>Running · modified</source>
        <translation>Running · modified</translation>
    </message>
    <message>
        <source>Running · %1</source>
        <translation>Running · %1</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>Stopping…</translation>
    </message>
    <message>
        <source>Error at line %1</source>
        <translation>Error at line %1</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Stopped (script ended)</source>
        <translation>Stopped (script ended)</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Install %1</source>
        <translation>Install %1</translation>
    </message>
    <message>
        <source>Install the Python package &quot;%1&quot; for %2? pip downloads the package and runs its installation code.</source>
        <translation>Install the Python package &quot;%1&quot; for %2? pip downloads the package and runs its installation code.</translation>
    </message>
    <message>
        <source>pip finished.</source>
        <translation>pip finished.</translation>
    </message>
    <message>
        <source>pip failed (exit code %1).</source>
        <translation>pip failed (exit code %1).</translation>
    </message>
    <message>
        <source>No external editor could be started.</source>
        <translation>No external editor could be started.</translation>
    </message>
    <message>
        <source>All scripts</source>
        <translation>All scripts</translation>
    </message>
    <message>
        <source>Line %1</source>
        <translation>Line %1</translation>
    </message>
    <message>
        <source>Script Changed on Disk</source>
        <translation>Script Changed on Disk</translation>
    </message>
    <message>
        <source>%1 was changed outside the program, and you have unsaved changes.</source>
        <translation>%1 was changed outside the program, and you have unsaved changes.</translation>
    </message>
    <message>
        <source>Reload from disk (lose your changes)</source>
        <translation>Reload from disk (lose your changes)</translation>
    </message>
    <message>
        <source>Keep my version</source>
        <translation>Keep my version</translation>
    </message>
    <message>
        <source>New Script</source>
        <translation>New Script</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Could not create %1.</source>
        <translation>Could not create %1.</translation>
    </message>
    <message>
        <source>Add Scripts</source>
        <translation>Add Scripts</translation>
    </message>
    <message>
        <source>Python scripts (*.py)</source>
        <translation>Python scripts (*.py)</translation>
    </message>
    <message>
        <source>Remove %1 from the project? The file stays on disk and can be added back.</source>
        <translation>Remove %1 from the project? The file stays on disk and can be added back.</translation>
    </message>
    <message>
        <source>The script is running and will be stopped.</source>
        <translation>The script is running and will be stopped.</translation>
    </message>
    <message>
        <source>Remove Script</source>
        <translation>Remove Script</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>Script Settings</source>
        <translation>Script Settings</translation>
    </message>
    <message>
        <source>Python interpreter (empty: automatic):</source>
        <translation>Python interpreter (empty: automatic):</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>Python Interpreter</source>
        <translation>Python Interpreter</translation>
    </message>
    <message>
        <source>%1 is not a program that can be started.</source>
        <translation>%1 is not a program that can be started.</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::OrchestrationPanel</name>
    <message>
        <source>Frame: when [bus] receives ID [hex] (optional byte cond) → send. Signal: when DBC signal [op] value → send. (signal needs a loaded DBC)</source>
        <translation>Frame: when [bus] receives ID [hex] (optional byte cond) → send. Signal: when DBC signal [op] value → send. (signal needs a loaded DBC)</translation>
    </message>
    <message>
        <source>When</source>
        <translation>When</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>Signal</translation>
    </message>
    <message>
        <source>Trigger frame ID (hex)</source>
        <translation>Trigger frame ID (hex)</translation>
    </message>
    <message>
        <source>Data byte index for condition (-1 = none)</source>
        <translation>Data byte index for condition (-1 = none)</translation>
    </message>
    <message>
        <source>DBC signal name (needs a loaded DBC)</source>
        <translation>DBC signal name (needs a loaded DBC)</translation>
    </message>
    <message>
        <source>data hex e.g. DE AD</source>
        <translation>data hex e.g. DE AD</translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation>Add Rule</translation>
    </message>
    <message>
        <source>Remove Selected</source>
        <translation>Remove Selected</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>List</source>
        <translation>List</translation>
    </message>
    <message>
        <source>Flow</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>Lanes</source>
        <translation>Lanes</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>Act Channel</source>
        <translation>Act Channel</translation>
    </message>
    <message>
        <source>Act ID</source>
        <translation>Act ID</translation>
    </message>
    <message>
        <source>Act Data</source>
        <translation>Act Data</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Engine unavailable</source>
        <translation>Engine unavailable</translation>
    </message>
    <message>
        <source>Engine: %1 · rules %2 · fired %3</source>
        <translation>Engine: %1 · rules %2 · fired %3</translation>
    </message>
    <message>
        <source>no signal name</source>
        <translation>no signal name</translation>
    </message>
    <message>
        <source>the threshold is not a number</source>
        <translation>the threshold is not a number</translation>
    </message>
    <message>
        <source>the trigger identifier is not hexadecimal</source>
        <translation>the trigger identifier is not hexadecimal</translation>
    </message>
    <message>
        <source>the action identifier is not hexadecimal</source>
        <translation>the action identifier is not hexadecimal</translation>
    </message>
    <message>
        <source>the action data is longer than one frame</source>
        <translation>the action data is longer than one frame</translation>
    </message>
    <message>
        <source>Rule not added: %1</source>
        <translation>Rule not added: %1</translation>
    </message>
    <message>
        <source>Never sent: %1</source>
        <translation>Never sent: %1</translation>
    </message>
    <message>
        <source>running</source>
        <translation>running</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>No rules yet — add one to see the flow</source>
        <translation>No rules yet — add one to see the flow</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::ScriptAssistantPanel</name>
    <message>
        <source>Script Assistant</source>
        <translation>Script Assistant</translation>
    </message>
    <message>
        <source>AI credits left this month</source>
        <translation>AI credits left this month</translation>
    </message>
    <message>
        <source>New</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Start a new conversation</source>
        <translation>Start a new conversation</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Sign In</translation>
    </message>
    <message>
        <source>Sign in to use the script assistant.</source>
        <translation>Sign in to use the script assistant.</translation>
    </message>
    <message>
        <source>About the AI service</source>
        <translation>About the AI service</translation>
    </message>
    <message>
        <source>Requests are answered by large language models provided by domestic Chinese providers; the model used is shown under each answer. Only the content listed in the conversation is sent, the providers do not use it for training, and TarvoStudio&apos;s servers do not keep conversations unless you attach one to feedback. AI output can be wrong: review every script before running it.</source>
        <translation>Requests are answered by large language models provided by domestic Chinese providers; the model used is shown under each answer. Only the content listed in the conversation is sent, the providers do not use it for training, and TarvoStudio&apos;s servers do not keep conversations unless you attach one to feedback. AI output can be wrong: review every script before running it.</translation>
    </message>
    <message>
        <source>Ask about scripts, or describe a change</source>
        <translation>Ask about scripts, or describe a change</translation>
    </message>
    <message>
        <source>Let the assistant read loaded databases (DBC)</source>
        <translation>Let the assistant read loaded databases (DBC)</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Ctrl+Enter</source>
        <translation>Ctrl+Enter</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Stopped.</translation>
    </message>
    <message>
        <source>The assistant is not available right now (%1). Please try again later.</source>
        <translation>The assistant is not available right now (%1). Please try again later.</translation>
    </message>
    <message>
        <source>%1 credits left</source>
        <translation>%1 credits left</translation>
    </message>
    <message>
        <source>Sent to the AI</source>
        <translation>Sent to the AI</translation>
    </message>
    <message>
        <source>This is exactly what was sent to the AI for this step.</source>
        <translation>This is exactly what was sent to the AI for this step.</translation>
    </message>
    <message>
        <source>(nothing)</source>
        <translation>(nothing)</translation>
    </message>
    <message>
        <source>Describe the script you need, or use the AI buttons on the Scripts page to write, modify or fix a script. Each change is shown to you first and only written when you apply it.</source>
        <translation>Describe the script you need, or use the AI buttons on the Scripts page to write, modify or fix a script. Each change is shown to you first and only written when you apply it.</translation>
    </message>
    <message>
        <source>You</source>
        <translation>You</translation>
    </message>
    <message>
        <source>Assistant</source>
        <translation>Assistant</translation>
    </message>
    <message>
        <source>AI-generated by %1. Check before running.</source>
        <translation>AI-generated by %1. Check before running.</translation>
    </message>
    <message>
        <source>Proposed script</source>
        <translation>Proposed script</translation>
    </message>
    <message>
        <source>Applied</source>
        <translation>Applied</translation>
    </message>
    <message>
        <source>Discarded</source>
        <translation>Discarded</translation>
    </message>
    <message>
        <source>Review and apply</source>
        <translation>Review and apply</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Thanks for the feedback</source>
        <translation>Thanks for the feedback</translation>
    </message>
    <message>
        <source>Thanks, we will look into it</source>
        <translation>Thanks, we will look into it</translation>
    </message>
    <message>
        <source>Helpful</source>
        <translation>Helpful</translation>
    </message>
    <message>
        <source>Not helpful</source>
        <translation>Not helpful</translation>
    </message>
    <message>
        <source>Trying the script on a simulated bus...</source>
        <translation>Trying the script on a simulated bus...</translation>
    </message>
    <message>
        <source>Thinking...</source>
        <translation>Thinking...</translation>
    </message>
    <message>
        <source>Not verified:</source>
        <translation>Not verified:</translation>
    </message>
    <message>
        <source>; </source>
        <translation>; </translation>
    </message>
    <message>
        <source>About the AI service...</source>
        <translation>About the AI service...</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Back to asking questions</source>
        <translation>Back to asking questions</translation>
    </message>
    <message>
        <source>Write a new script</source>
        <translation>Write a new script</translation>
    </message>
    <message>
        <source>How should the script change?</source>
        <translation>How should the script change?</translation>
    </message>
    <message>
        <source>Modify %1</source>
        <translation>Modify %1</translation>
    </message>
    <message>
        <source>Modify %1: %2</source>
        <translation>Modify %1: %2</translation>
    </message>
    <message>
        <source>Fix %1</source>
        <translation>Fix %1</translation>
    </message>
    <message>
        <source>Fix the error in %1</source>
        <translation>Fix the error in %1</translation>
    </message>
    <message>
        <source>Fix the error in %1: %2</source>
        <translation>Fix the error in %1: %2</translation>
    </message>
    <message>
        <source>Anything to add about the error (optional)</source>
        <translation>Anything to add about the error (optional)</translation>
    </message>
    <message>
        <source>New script: %1</source>
        <translation>New script: %1</translation>
    </message>
    <message>
        <source>Join the improvement program (attach conversations to feedback)</source>
        <translation>Join the improvement program (attach conversations to feedback)</translation>
    </message>
    <message>
        <source>This month&apos;s AI credits are used up. They are renewed on the 1st of next month.</source>
        <translation>This month&apos;s AI credits are used up. They are renewed on the 1st of next month.</translation>
    </message>
</context>
<context>
    <name>Core::Assistant::ScriptAssistantSession</name>
    <message>
        <source>Sign in to use the script assistant.</source>
        <translation>Sign in to use the script assistant.</translation>
    </message>
    <message>
        <source>The assistant used too many steps. Please make the request more specific.</source>
        <translation>The assistant used too many steps. Please make the request more specific.</translation>
    </message>
    <message>
        <source>The connection ended before the assistant finished. Please try again.</source>
        <translation>The connection ended before the assistant finished. Please try again.</translation>
    </message>
</context>
<context>
    <name>LogFileTexts</name>
    <message numerus="yes">
        <source>The file is damaged at byte %1: %n frame(s) could be read, the frames in the damaged part are lost.</source>
        <translation><numerusform>The file is damaged at byte %1: %n frame could be read, the frames in the damaged part are lost.</numerusform><numerusform>The file is damaged at byte %1: %n frames could be read, the frames in the damaged part are lost.</numerusform></translation>
    </message>
</context>
</TS>
