<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>Core::Managers::ProjectManager</name>
    <message>
        <source>Untitled</source>
        <translation>未命名</translation>
    </message>
</context>
<context>
    <name>GUI::MainWindow::MainWindow</name>
    <message>
        <source>AI Assistant</source>
        <translation>AI 助手</translation>
    </message>
    <message>
        <source>Tarvo Studio - Professional CAN Bus Analyzer</source>
        <translation>Tarvo Studio - 专业 CAN 总线分析仪</translation>
    </message>
    <message>
        <source>Cloud Projects</source>
        <translation>云端项目</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>报文</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Project Explorer</source>
        <translation>项目浏览器</translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation>硬件</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>过滤器</translation>
    </message>
    <message>
        <source>Transmit</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>Orchestration</source>
        <translation>编排</translation>
    </message>
    <message>
        <source>Scripts</source>
        <translation>脚本</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>刷写</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>Replay</source>
        <translation>回放</translation>
    </message>
    <message>
        <source>Network Statistics</source>
        <translation>网络统计</translation>
    </message>
    <message>
        <source>Configuration page for: %1

Coming soon...</source>
        <translation>配置页面：%1

即将推出...</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Failed to send message</source>
        <translation>发送报文失败</translation>
    </message>
    <message>
        <source>New project created</source>
        <translation>已创建新项目</translation>
    </message>
    <message>
        <source>Open Project</source>
        <translation>打开项目</translation>
    </message>
    <message>
        <source>Failed to open project: %1</source>
        <translation>打开项目失败：%1</translation>
    </message>
    <message>
        <source>The file is damaged or is not a project file.</source>
        <translation>文件已损坏或不是项目文件。</translation>
    </message>
    <message>
        <source>Project opened: %1</source>
        <translation>已打开项目：%1</translation>
    </message>
    <message>
        <source>No Project</source>
        <translation>无项目</translation>
    </message>
    <message>
        <source>Add Database</source>
        <translation>添加数据库</translation>
    </message>
    <message>
        <source>Database Files (*.dbc *.ldf);;DBC Files (*.dbc);;LDF Files (*.ldf);;All Files (*)</source>
        <translation>数据库文件 (*.dbc *.ldf);;DBC 文件 (*.dbc);;LDF 文件 (*.ldf);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Save Changes?</source>
        <translation>保存更改？</translation>
    </message>
    <message>
        <source>The current project has unsaved changes. Do you want to save before exiting?</source>
        <translation>当前项目有未保存的更改。退出前是否保存？</translation>
    </message>
    <message>
        <source>%1: no other node acknowledges</source>
        <translation>%1：没有其他节点应答</translation>
    </message>
    <message>
        <source>%1 only sees acknowledgment errors and no frames from other nodes. Check that another node is connected and powered, that it uses the same baud rate, and the termination resistor.</source>
        <translation>%1 只有应答错误，收不到其他节点的帧。请检查是否连接了另一个节点并已上电、波特率是否一致，以及终端电阻。</translation>
    </message>
    <message>
        <source>%1: bus off</source>
        <translation>%1：总线关闭</translation>
    </message>
    <message>
        <source>%1 went bus off (too many transmit errors) and recovers automatically. Usually the baud rate does not match or CAN_H / CAN_L are swapped or shorted.</source>
        <translation>%1 进入总线关闭（发送错误过多），会自动恢复。通常是波特率不匹配，或 CAN_H / CAN_L 接反或短路。</translation>
    </message>
    <message>
        <source>%1: error passive (TEC %2 / REC %3)</source>
        <translation>%1：错误被动（TEC %2 / REC %3）</translation>
    </message>
    <message>
        <source>%1 has many errors. Check the baud rate, the wiring and the termination resistor; see the error frames on the Messages page.</source>
        <translation>%1 错误很多。请检查波特率、接线和终端电阻；错误帧见报文页面。</translation>
    </message>
    <message>
        <source>%1: error warning (TEC %2 / REC %3)</source>
        <translation>%1：错误警告（TEC %2 / REC %3）</translation>
    </message>
    <message>
        <source>%1 has errors. See the error frames on the Messages page.</source>
        <translation>%1 有错误。错误帧见报文页面。</translation>
    </message>
    <message>
        <source>The PC stalled for %1 s and the device stopped its channels. They have been restarted; frames during the stall are missing.</source>
        <translation>电脑停顿了 %1 秒，设备停止了通道。通道已重新启动；停顿期间的帧已丢失。</translation>
    </message>
    <message>
        <source>The device dropped %1 frames because the PC did not read them in time (%2 in total since connecting).</source>
        <translation>由于电脑未及时读取，设备丢弃了 %1 帧（连接以来共 %2 帧）。</translation>
    </message>
    <message>
        <source>Filter active: non-matching messages are hidden</source>
        <translation>过滤已启用：不匹配的报文被隐藏</translation>
    </message>
    <message>
        <source>Filter cleared: all messages shown</source>
        <translation>过滤已清除：显示所有报文</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>已连接到 %1</translation>
    </message>
    <message>
        <source>Disconnected from device</source>
        <translation>已断开与设备的连接</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>已断开连接</translation>
    </message>
    <message>
        <source>Device list refreshed</source>
        <translation>设备列表已刷新</translation>
    </message>
    <message>
        <source>Messages cleared</source>
        <translation>报文已清空</translation>
    </message>
    <message>
        <source>Hardware Error</source>
        <translation>硬件错误</translation>
    </message>
    <message>
        <source>Exception during disconnection: %1</source>
        <translation>断开连接时发生异常：%1</translation>
    </message>
    <message>
        <source>No hardware connected. Please connect to a device first.</source>
        <translation>未连接硬件。请先连接设备。</translation>
    </message>
    <message>
        <source>Message transmit will be available through Project Explorer -&gt; Transmit configuration.</source>
        <translation>报文发送请通过 项目浏览器 -&gt; 发送配置 进行。</translation>
    </message>
    <message>
        <source>Open a CAN channel in Hardware to use diagnostics.</source>
        <translation>请在“硬件”中打开一个 CAN 通道以使用诊断。</translation>
    </message>
    <message>
        <source>This device does not support diagnostics. Diagnostics works with MZR-NVB and the simulated CAN device.</source>
        <translation>此设备不支持诊断。诊断功能适用于 MZR-NVB 和模拟 CAN 设备。</translation>
    </message>
    <message>
        <source>Tarvo Workspace (*.tws);;All Files (*)</source>
        <translation>Tarvo 工作区 (*.tws);;所有文件 (*)</translation>
    </message>
    <message>
        <source>The current project has unsaved changes. Do you want to save before creating a new project?</source>
        <translation>当前项目有未保存的更改。新建项目前是否保存？</translation>
    </message>
    <message>
        <source>The current project has unsaved changes. Do you want to save before opening another project?</source>
        <translation>当前项目有未保存的更改。打开其他项目前是否保存？</translation>
    </message>
    <message>
        <source>The current project has unsaved changes. Do you want to save before closing?</source>
        <translation>当前项目有未保存的更改。关闭前是否保存？</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>未命名</translation>
    </message>
    <message>
        <source>No project is currently open.</source>
        <translation>当前没有打开的项目。</translation>
    </message>
    <message>
        <source>Save Project As</source>
        <translation>项目另存为</translation>
    </message>
    <message>
        <source>Project saved</source>
        <translation>项目已保存</translation>
    </message>
    <message>
        <source>Project saved as: %1</source>
        <translation>项目已另存为：%1</translation>
    </message>
    <message>
        <source>Failed to save project</source>
        <translation>保存项目失败</translation>
    </message>
    <message>
        <source>%1 could not be written: check that its folder exists and may be written to. The file on disk is unchanged and the project stays open with its changes.</source>
        <translation>无法写入 %1：请检查其文件夹是否存在且可写。磁盘上的文件未被更改，项目仍保持打开并保留其更改。</translation>
    </message>
    <message>
        <source>%1 could not be written: %2. The file on disk is unchanged and the project stays open with its changes.</source>
        <translation>无法写入 %1：%2。磁盘上的文件未被更改，项目仍保持打开并保留其更改。</translation>
    </message>
    <message>
        <source>Rename Project</source>
        <translation>重命名项目</translation>
    </message>
    <message>
        <source>Project name:</source>
        <translation>项目名称：</translation>
    </message>
    <message>
        <source>Failed to save the renamed project</source>
        <translation>保存重命名后的项目失败</translation>
    </message>
    <message>
        <source>Project renamed to: %1</source>
        <translation>项目已重命名为：%1</translation>
    </message>
    <message>
        <source>Project closed</source>
        <translation>项目已关闭</translation>
    </message>
    <message>
        <source>Scripts Running</source>
        <translation>脚本正在运行</translation>
    </message>
    <message numerus="yes">
        <source>%n script(s) are running. Continuing stops them first (each script's on_stop runs).</source>
        <translation>
            <numerusform>%n 个脚本正在运行。继续将先停止它们（每个脚本的 on_stop 会执行）。</numerusform>
        </translation>
    </message>
    <message>
        <source>Tarvo Account</source>
        <translation>Tarvo 账户</translation>
    </message>
    <message>
        <source>Signed in to your Tarvo account

Email: %1
Display name: %2
Status: %3</source>
        <translation>已登录 Tarvo 账户

邮箱：%1
显示名称：%2
状态：%3</translation>
    </message>
    <message>
        <source>(not bound)</source>
        <translation>（未绑定）</translation>
    </message>
    <message>
        <source>(not set)</source>
        <translation>（未设置）</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>Bind Email</source>
        <translation>绑定邮箱</translation>
    </message>
    <message>
        <source>Change Password</source>
        <translation>修改密码</translation>
    </message>
    <message>
        <source>Sign Out of All Devices</source>
        <translation>退出所有设备</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>退出登录</translation>
    </message>
    <message>
        <source>Your password has been changed and you have been signed out on all devices. Please sign in again with the new password.</source>
        <translation>密码已修改，所有设备均已退出登录。请使用新密码重新登录。</translation>
    </message>
    <message>
        <source>Sign out on all devices, including Studio on other computers and the website?</source>
        <translation>要退出所有设备（包括其他电脑上的 Studio 和网站）吗？</translation>
    </message>
    <message>
        <source>You have been signed out on all devices.</source>
        <translation>已退出所有设备。</translation>
    </message>
    <message>
        <source>Operation failed. Please try again later.</source>
        <translation>操作失败，请稍后重试。</translation>
    </message>
    <message>
        <source>Send Crash Report</source>
        <translation>发送崩溃报告</translation>
    </message>
    <message>
        <source>TarvoStudio closed unexpectedly last time. Would you like to send the crash report to Tarvo to help us fix the problem?</source>
        <translation>TarvoStudio 上次意外关闭。是否将崩溃报告发送给 Tarvo，帮助我们修复问题？</translation>
    </message>
    <message>
        <source>The report contains the program call stacks at the time of the crash (which may include a small amount of data being processed at that moment), about the last 200 lines of the run log, and the software and system versions. It does not include your project files or recording files.</source>
        <translation>报告包含崩溃时的程序调用栈（可能含有当时正在处理的少量数据）、运行日志的最后约 200 行以及软件和系统版本，不包含您的项目文件和记录文件。</translation>
    </message>
    <message>
        <source>Log attached to the latest report:</source>
        <translation>最新报告附带的日志：</translation>
    </message>
    <message>
        <source>Send automatically in the future without asking</source>
        <translation>以后自动发送，不再询问</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Don't Send</source>
        <translation>不发送</translation>
    </message>
    <message>
        <source>Firmware Update Available</source>
        <translation>有可用的固件更新</translation>
    </message>
    <message>
        <source>The device is running firmware %1. TarvoStudio includes a newer version, %2.</source>
        <translation>设备当前固件为 %1。TarvoStudio 自带更新的版本 %2。</translation>
    </message>
    <message>
        <source>Update Now disconnects the device and opens Firmware Update.</source>
        <translation>“立即升级”会断开设备并打开固件升级。</translation>
    </message>
    <message>
        <source>Don't remind me about this version again</source>
        <translation>此版本不再提醒</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>立即升级</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>以后再说</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Disconnect the device in the Devices panel before updating its firmware.</source>
        <translation>请先在设备面板中断开设备，再升级固件。</translation>
    </message>
    <message>
        <source>Project Explorer hidden</source>
        <translation>项目浏览器已隐藏</translation>
    </message>
    <message>
        <source>Project Explorer shown</source>
        <translation>项目浏览器已显示</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::MessageDialog</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Don't Save</source>
        <translation>不保存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>显示详细信息</translation>
    </message>
    <message>
        <source>Hide Details</source>
        <translation>隐藏详细信息</translation>
    </message>
    <message>
        <source>Open Link</source>
        <translation>打开链接</translation>
    </message>
    <message>
        <source>No program could be started to open this address:
%1</source>
        <translation>无法启动任何程序打开此地址：
%1</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::InputDialog</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>CustomTitleBar</name>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>View</source>
        <translation>视图</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>工具</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::CustomTitleBar</name>
    <message>
        <source>AI Assistant</source>
        <translation>AI 助手</translation>
    </message>
    <message>
        <source>New Project</source>
        <translation>新建项目</translation>
    </message>
    <message>
        <source>Open Project...</source>
        <translation>打开项目...</translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation>最近打开</translation>
    </message>
    <message>
        <source>Save Project</source>
        <translation>保存项目</translation>
    </message>
    <message>
        <source>Save Project As...</source>
        <translation>项目另存为...</translation>
    </message>
    <message>
        <source>Rename Project...</source>
        <translation>重命名项目...</translation>
    </message>
    <message>
        <source>Close Project</source>
        <translation>关闭项目</translation>
    </message>
    <message>
        <source>Upload Project to Cloud...</source>
        <translation>上传项目到云端...</translation>
    </message>
    <message>
        <source>Download Project from Cloud...</source>
        <translation>从云端下载项目...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Clear Messages</source>
        <translation>清空报文</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>Hide Left Dock</source>
        <translation>隐藏左侧面板</translation>
    </message>
    <message>
        <source>Show All Docks</source>
        <translation>显示所有面板</translation>
    </message>
    <message>
        <source>Firmware Update...</source>
        <translation>固件升级...</translation>
    </message>
    <message>
        <source>Account...</source>
        <translation>账户...</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>主题</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>浅色</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>深色</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Send Feedback...</source>
        <translation>发送反馈...</translation>
    </message>
    <message>
        <source>User Experience Improvement Program...</source>
        <translation>用户体验改进计划...</translation>
    </message>
    <message>
        <source>Send Crash Reports Automatically</source>
        <translation>自动发送崩溃报告</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>Tarvo account (click for info / log out)</source>
        <translation>Tarvo 账户（点击查看信息 / 退出登录）</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Log in to your Tarvo account</source>
        <translation>登录您的 Tarvo 账户</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>最大化</translation>
    </message>
</context>
<context>
    <name>GUI::MainWindow::TabManager</name>
    <message>
        <source>Move to New Window</source>
        <translation>在新窗口中打开</translation>
    </message>
    <message>
        <source>Return to main window</source>
        <translation>返回主窗口</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::StatusBarWidget</name>
    <message>
        <source>Disconnected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Connected: %1</source>
        <translation>已连接：%1</translation>
    </message>
    <message>
        <source>Messages: %1 (Rx: %2, Tx: %3)</source>
        <translation>报文：%1（接收：%2，发送：%3）</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
</context>
<context>
    <name>FiltersPanel</name>
    <message>
        <source>Quick Filters</source>
        <translation>快速过滤</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Bus</source>
        <translation>总线</translation>
    </message>
    <message>
        <source>Dir</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Advanced Filters</source>
        <translation>高级过滤</translation>
    </message>
    <message>
        <source>Filter Rules (Pass / Block by ID range)</source>
        <translation>过滤规则（按 ID 范围通过 / 阻止）</translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation>添加规则</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::FiltersPanel</name>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>e.g. 0x100 or 100-1FF (hex)</source>
        <translation>例如 0x100 或 100-1FF（十六进制）</translation>
    </message>
    <message>
        <source>e.g.  id == 0x100 &amp;&amp; dlc &gt; 4 &amp;&amp; data[0] == 0xFF
fields: id dlc ch data[N] dir(rx/tx) bus(can/lin)
ops: == != &gt; &lt; &gt;= &lt;=   logic: &amp;&amp; || !  ( )
applied when you click away; combined with quick filter (AND)</source>
        <translation>例如  id == 0x100 &amp;&amp; dlc &gt; 4 &amp;&amp; data[0] == 0xFF
字段：id dlc ch data[N] dir(rx/tx) bus(can/lin)
运算符：== != &gt; &lt; &gt;= &lt;=   逻辑：&amp;&amp; || !  ( )
点击别处时应用；与快速过滤同时生效（AND）</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>动作</translation>
    </message>
    <message>
        <source>ID Min</source>
        <translation>最小 ID</translation>
    </message>
    <message>
        <source>ID Max</source>
        <translation>最大 ID</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Each row: Action (Pass/Block) over CAN ID range [ID Min, ID Max] (hex).
Block wins; if any Pass rule exists it acts as a whitelist.</source>
        <translation>每行：对 CAN ID 范围 [最小 ID, 最大 ID]（十六进制）执行动作（通过/阻止）。
阻止优先；只要存在通过规则，即按白名单过滤。</translation>
    </message>
    <message>
        <source>Expression error: </source>
        <translation>表达式错误：</translation>
    </message>
    <message>
        <source>Rule %1</source>
        <translation>规则 %1</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::ProjectExplorer</name>
    <message>
        <source>Hardware</source>
        <translation>硬件</translation>
    </message>
    <message>
        <source>Databases</source>
        <translation>数据库</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>过滤器</translation>
    </message>
    <message>
        <source>Transmit</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>Replay</source>
        <translation>回放</translation>
    </message>
    <message>
        <source>Network Statistics</source>
        <translation>网络统计</translation>
    </message>
    <message>
        <source>Databases (%1)</source>
        <translation>数据库 (%1)</translation>
    </message>
    <message>
        <source>Drag DBC files here...</source>
        <translation>将 DBC 文件拖到此处...</translation>
    </message>
    <message>
        <source>Parse failed: </source>
        <translation>解析失败：</translation>
    </message>
    <message>
        <source>(parse failed)</source>
        <translation>（解析失败）</translation>
    </message>
    <message>
        <source>No project open yet</source>
        <translation>尚未打开项目</translation>
    </message>
    <message>
        <source>Create Project</source>
        <translation>创建项目</translation>
    </message>
    <message>
        <source>Open Project...</source>
        <translation>打开项目...</translation>
    </message>
    <message>
        <source>Open Hardware Config</source>
        <translation>打开硬件配置</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>Open Config</source>
        <translation>打开配置</translation>
    </message>
    <message>
        <source>Add Database...</source>
        <translation>添加数据库...</translation>
    </message>
    <message>
        <source>Open Databases</source>
        <translation>打开数据库</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Open Filters Config</source>
        <translation>打开过滤器配置</translation>
    </message>
    <message>
        <source>Open Transmit Config</source>
        <translation>打开发送配置</translation>
    </message>
    <message>
        <source>Open Logging Config</source>
        <translation>打开记录配置</translation>
    </message>
    <message>
        <source>Open Diagnostics</source>
        <translation>打开诊断</translation>
    </message>
    <message>
        <source>Orchestration</source>
        <translation>编排</translation>
    </message>
    <message>
        <source>Scripts</source>
        <translation>脚本</translation>
    </message>
    <message>
        <source>Scripts (%1)</source>
        <translation>脚本 (%1)</translation>
    </message>
    <message>
        <source>Scripts (%1 · %2 running)</source>
        <translation>脚本 (%1 · %2 个运行中)</translation>
    </message>
    <message>
        <source>New Script…</source>
        <translation>新建脚本…</translation>
    </message>
    <message>
        <source>Add Scripts…</source>
        <translation>添加脚本…</translation>
    </message>
    <message>
        <source>Open Scripts</source>
        <translation>打开脚本</translation>
    </message>
    <message>
        <source>Open Orchestration</source>
        <translation>打开编排</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>刷写</translation>
    </message>
</context>
<context>
    <name>DatabasesPanel</name>
    <message>
        <source>Add Database…</source>
        <translation>添加数据库…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Apply to channels (none = all):</source>
        <translation>应用到通道（不选 = 全部）：</translation>
    </message>
    <message>
        <source>Filter by message / signal name...</source>
        <translation>按报文 / 信号名称过滤...</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>ID / @Bit</source>
        <translation>ID / @位</translation>
    </message>
    <message>
        <source>DLC / Len</source>
        <translation>DLC / 长度</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>字节序</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>因子</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>偏移</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>最小值</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大值</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Receiver</source>
        <translation>接收方</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>注释</translation>
    </message>
    <message>
        <source>Select a database from the Project Explorer.</source>
        <translation>请从项目资源管理器中选择一个数据库。</translation>
    </message>
    <message>
        <source>%1 could not be read: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>%1   |   Version: %2   |   Messages: %3   |   Signals: %4</source>
        <translation>%1   |   版本：%2   |   报文：%3   |   信号：%4</translation>
    </message>
    <message>
        <source>%1   |   Frames: %2   |   Signals: %3</source>
        <translation>%1   |   帧：%2   |   信号：%3</translation>
    </message>
    <message>
        <source>Sender: </source>
        <translation>发送方：</translation>
    </message>
    <message>
        <source>signed</source>
        <translation>有符号</translation>
    </message>
    <message>
        <source>unsigned</source>
        <translation>无符号</translation>
    </message>
    <message>
        <source>Value table:</source>
        <translation>值表：</translation>
    </message>
    <message numerus="yes">
        <source>(%n enum(s))</source>
        <translation>
            <numerusform>（%n 个枚举）</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) skipped or read only in part:</source>
        <translation>
            <numerusform>%n 行被跳过或只读取了一部分：</numerusform>
        </translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>第 %1 行：%2</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more (see the log)</source>
        <translation>
            <numerusform>……另有 %n 条（见日志）</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MessagePanel</name>
    <message>
        <source>Message Panel</source>
        <translation>报文面板</translation>
    </message>
    <message>
        <source>Message Monitor</source>
        <translation>报文监视</translation>
    </message>
    <message>
        <source>Find ID, name, data or signal</source>
        <translation>查找 ID、名称、数据或信号</translation>
    </message>
    <message>
        <source>Case-insensitive. Enter / F3: next match, Shift+Enter / Shift+F3: previous match, Esc: close.</source>
        <translation>不区分大小写。Enter / F3：下一个匹配，Shift+Enter / Shift+F3：上一个匹配，Esc：关闭。</translation>
    </message>
    <message>
        <source>All Columns</source>
        <translation>所有列</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>Columns to search</source>
        <translation>要搜索的列</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>上一个</translation>
    </message>
    <message>
        <source>Previous match (Shift+F3)</source>
        <translation>上一个匹配（Shift+F3）</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一个</translation>
    </message>
    <message>
        <source>Next match (F3)</source>
        <translation>下一个匹配（F3）</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Close the find bar (Esc)</source>
        <translation>关闭查找栏（Esc）</translation>
    </message>
    <message>
        <source>Display:</source>
        <translation>显示：</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>十六进制</translation>
    </message>
    <message>
        <source>Show raw hex bytes only (hide DBC-decoded signals column)</source>
        <translation>仅显示原始十六进制字节（隐藏 DBC 解码的信号列）</translation>
    </message>
    <message>
        <source>Physical</source>
        <translation>物理值</translation>
    </message>
    <message>
        <source>Show DBC-decoded signals only (hide raw data column)</source>
        <translation>仅显示 DBC 解码的信号（隐藏原始数据列）</translation>
    </message>
    <message>
        <source>Both</source>
        <translation>两者</translation>
    </message>
    <message>
        <source>Show both raw hex and DBC-decoded signals</source>
        <translation>同时显示原始十六进制字节和 DBC 解码的信号</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>覆盖</translation>
    </message>
    <message>
        <source>Overwrite mode: one row per CAN/LIN ID, updated in place. Off = scrolling append (every frame a new row).</source>
        <translation>覆盖模式：每个 CAN/LIN ID 一行，原位更新。关闭 = 滚动追加（每帧新起一行）。</translation>
    </message>
    <message>
        <source>Mask Changed Bits</source>
        <translation>屏蔽已变化位</translation>
    </message>
    <message>
        <source>Overwrite mode: ignore the bits that have changed so far (counters, checksums). After that, only new changes are highlighted.</source>
        <translation>覆盖模式：忽略到目前为止已变化的位（计数器、校验和）。此后只高亮新的变化。</translation>
    </message>
    <message>
        <source>Clear Mask</source>
        <translation>清除屏蔽</translation>
    </message>
    <message>
        <source>Highlight changes in all bits again</source>
        <translation>重新高亮所有位的变化</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>加载</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Find messages by ID, name, data or signal (Ctrl+F)</source>
        <translation>按 ID、名称、数据或信号查找报文（Ctrl+F）</translation>
    </message>
    <message>
        <source>Messages: %1</source>
        <translation>报文：%1</translation>
    </message>
    <message>
        <source>Loading %1…</source>
        <translation>正在加载 %1…</translation>
    </message>
    <message>
        <source>ASC Log Files (*.asc)</source>
        <translation>ASC 日志文件 (*.asc)</translation>
    </message>
    <message>
        <source>BLF Log Files (*.blf)</source>
        <translation>BLF 日志文件 (*.blf)</translation>
    </message>
    <message>
        <source>PCAN Trace Files (*.trc)</source>
        <translation>PCAN 跟踪文件 (*.trc)</translation>
    </message>
    <message>
        <source>Save Messages</source>
        <translation>保存报文</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message numerus="yes">
        <source>None of the %n row(s) can be saved in this file format.</source>
        <translation>
            <numerusform>全部 %n 行都无法以此文件格式保存。</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 已存在。
要替换它吗？</translation>
    </message>
    <message>
        <source>Cannot open file for writing:
%1</source>
        <translation>无法打开文件进行写入：
%1</translation>
    </message>
    <message>
        <source>Could not write %1:
%2</source>
        <translation>无法写入 %1：
%2</translation>
    </message>
    <message>
        <source>Saved %1 messages.</source>
        <translation>已保存 %1 条报文。</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) left out: this file format cannot hold them.</source>
        <translation>
            <numerusform>有 %n 行未保存：此文件格式无法容纳这些行。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n reassembled J1939 transfer row(s) left out; their transport frames are saved.</source>
        <translation>
            <numerusform>有 %n 行重组的 J1939 多包传输未保存；其传输协议帧已保存。</numerusform>
        </translation>
    </message>
    <message>
        <source>Saved with omissions</source>
        <translation>部分行未保存</translation>
    </message>
    <message>
        <source>Log Files (*.asc *.blf *.trc)</source>
        <translation>日志文件 (*.asc *.blf *.trc)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
    <message>
        <source>Load Messages</source>
        <translation>加载报文</translation>
    </message>
    <message>
        <source>Cannot open file for reading:
%1</source>
        <translation>无法打开文件进行读取：
%1</translation>
    </message>
    <message>
        <source>No messages found in file:
%1</source>
        <translation>文件中未找到报文：
%1</translation>
    </message>
    <message>
        <source>Loaded %1 messages.</source>
        <translation>已加载 %1 条报文。</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>第 %1 个，共 %2 个</translation>
    </message>
    <message numerus="yes">
        <source>%n match(es)</source>
        <translation>
            <numerusform>%n 个匹配</numerusform>
        </translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>无匹配</translation>
    </message>
    <message numerus="yes">
        <source>Masked %n bit(s)</source>
        <translation>
            <numerusform>已屏蔽 %n 位</numerusform>
        </translation>
    </message>
    <message>
        <source>CAN error frame ×%1</source>
        <translation>CAN 错误帧 ×%1</translation>
    </message>
    <message>
        <source>CAN error frame</source>
        <translation>CAN 错误帧</translation>
    </message>
    <message>
        <source>acknowledgment error</source>
        <translation>应答错误</translation>
    </message>
    <message>
        <source>stuff error</source>
        <translation>填充错误</translation>
    </message>
    <message>
        <source>form error</source>
        <translation>格式错误</translation>
    </message>
    <message>
        <source>bit error</source>
        <translation>位错误</translation>
    </message>
    <message>
        <source>CRC error</source>
        <translation>CRC 错误</translation>
    </message>
    <message>
        <source>other error</source>
        <translation>其他错误</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>error warning</source>
        <translation>错误警告</translation>
    </message>
    <message>
        <source>error passive</source>
        <translation>错误被动</translation>
    </message>
    <message>
        <source>bus off</source>
        <translation>总线关闭</translation>
    </message>
    <message>
        <source>TEC %1 / REC %2</source>
        <translation>TEC %1 / REC %2</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>No response from slave</source>
        <translation>从节点无响应</translation>
    </message>
    <message>
        <source>Checksum error</source>
        <translation>校验和错误</translation>
    </message>
    <message>
        <source>global</source>
        <translation>全局</translation>
    </message>
    <message>
        <source>PGN %1 (0x%2) · Priority %3 · Source 0x%4 · Destination %5</source>
        <translation>PGN %1 (0x%2) · 优先级 %3 · 源地址 0x%4 · 目标地址 %5</translation>
    </message>
    <message>
        <source>Multi-packet message, reassembled</source>
        <translation>多包报文，已重组</translation>
    </message>
</context>
<context>
    <name>MessageTableModel</name>
    <message>
        <source>No.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>长度</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Msg Name</source>
        <translation>报文名称</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>bit %1 (DBC bit %2)</source>
        <translation>位 %1（DBC 位 %2）</translation>
    </message>
    <message>
        <source>Byte %1: %2</source>
        <translation>字节 %1：%2</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>No changes yet</source>
        <translation>尚无变化</translation>
    </message>
    <message>
        <source>Changed bits:</source>
        <translation>已变化的位：</translation>
    </message>
    <message>
        <source>Masked bits are not shown.</source>
        <translation>已屏蔽的位不显示。</translation>
    </message>
</context>
<context>
    <name>Diagnostics</name>
    <message>
        <source>Diagnostic Session Control</source>
        <translation>诊断会话控制</translation>
    </message>
    <message>
        <source>ECU Reset</source>
        <translation>ECU 复位</translation>
    </message>
    <message>
        <source>Clear Diagnostic Information</source>
        <translation>清除诊断信息</translation>
    </message>
    <message>
        <source>Read DTC Information</source>
        <translation>读取 DTC 信息</translation>
    </message>
    <message>
        <source>Read Data By Identifier</source>
        <translation>按标识符读取数据</translation>
    </message>
    <message>
        <source>Security Access</source>
        <translation>安全访问</translation>
    </message>
    <message>
        <source>Communication Control</source>
        <translation>通信控制</translation>
    </message>
    <message>
        <source>Write Data By Identifier</source>
        <translation>按标识符写入数据</translation>
    </message>
    <message>
        <source>Input Output Control</source>
        <translation>输入输出控制</translation>
    </message>
    <message>
        <source>Routine Control</source>
        <translation>例程控制</translation>
    </message>
    <message>
        <source>Request Download</source>
        <translation>请求下载</translation>
    </message>
    <message>
        <source>Transfer Data</source>
        <translation>传输数据</translation>
    </message>
    <message>
        <source>Request Transfer Exit</source>
        <translation>请求退出传输</translation>
    </message>
    <message>
        <source>Tester Present</source>
        <translation>诊断仪在线</translation>
    </message>
    <message>
        <source>Control DTC Setting</source>
        <translation>控制 DTC 设置</translation>
    </message>
    <message>
        <source>General reject</source>
        <translation>一般拒绝</translation>
    </message>
    <message>
        <source>Service not supported</source>
        <translation>服务不支持</translation>
    </message>
    <message>
        <source>Sub-function not supported</source>
        <translation>子功能不支持</translation>
    </message>
    <message>
        <source>Incorrect message length or invalid format</source>
        <translation>报文长度错误或格式无效</translation>
    </message>
    <message>
        <source>Response too long</source>
        <translation>响应过长</translation>
    </message>
    <message>
        <source>Busy, repeat request</source>
        <translation>忙，请重复请求</translation>
    </message>
    <message>
        <source>Conditions not correct</source>
        <translation>条件不满足</translation>
    </message>
    <message>
        <source>Request sequence error</source>
        <translation>请求顺序错误</translation>
    </message>
    <message>
        <source>No response from sub-net component</source>
        <translation>子网组件无响应</translation>
    </message>
    <message>
        <source>Failure prevents execution of requested action</source>
        <translation>故障阻止执行所请求的操作</translation>
    </message>
    <message>
        <source>Request out of range</source>
        <translation>请求超出范围</translation>
    </message>
    <message>
        <source>Security access denied</source>
        <translation>安全访问被拒绝</translation>
    </message>
    <message>
        <source>Invalid key</source>
        <translation>密钥无效</translation>
    </message>
    <message>
        <source>Exceeded number of attempts</source>
        <translation>超过尝试次数</translation>
    </message>
    <message>
        <source>Required time delay not expired</source>
        <translation>所需延时未到</translation>
    </message>
    <message>
        <source>Upload / download not accepted</source>
        <translation>上传/下载未被接受</translation>
    </message>
    <message>
        <source>Transfer data suspended</source>
        <translation>数据传输已暂停</translation>
    </message>
    <message>
        <source>General programming failure</source>
        <translation>一般编程失败</translation>
    </message>
    <message>
        <source>Wrong block sequence counter</source>
        <translation>块序列计数器错误</translation>
    </message>
    <message>
        <source>Response pending</source>
        <translation>响应等待中</translation>
    </message>
    <message>
        <source>Sub-function not supported in active session</source>
        <translation>当前会话不支持该子功能</translation>
    </message>
    <message>
        <source>Service not supported in active session</source>
        <translation>当前会话不支持该服务</translation>
    </message>
    <message>
        <source>Unknown negative response code</source>
        <translation>未知的否定响应码</translation>
    </message>
    <message>
        <source>The ECU does not support this service.</source>
        <translation>ECU 不支持此服务。</translation>
    </message>
    <message>
        <source>The ECU does not support this sub-function.</source>
        <translation>ECU 不支持此子功能。</translation>
    </message>
    <message>
        <source>Check the request length and parameters.</source>
        <translation>请检查请求长度和参数。</translation>
    </message>
    <message>
        <source>The ECU is busy. Send the request again.</source>
        <translation>ECU 正忙，请重新发送请求。</translation>
    </message>
    <message>
        <source>The ECU is not in a state that allows this request (for example, vehicle speed or ignition).</source>
        <translation>ECU 当前状态不允许此请求（例如车速或点火状态）。</translation>
    </message>
    <message>
        <source>Send the requests in the required order (for example, request the seed before sending the key).</source>
        <translation>请按要求的顺序发送请求（例如先请求种子，再发送密钥）。</translation>
    </message>
    <message>
        <source>The ECU does not support this identifier or parameter.</source>
        <translation>ECU 不支持此标识符或参数。</translation>
    </message>
    <message>
        <source>Unlock it in Security Access first, then try again.</source>
        <translation>请先在安全访问中解锁，然后重试。</translation>
    </message>
    <message>
        <source>The key is wrong. Request a new seed and calculate the key again.</source>
        <translation>密钥错误。请重新请求种子并重新计算密钥。</translation>
    </message>
    <message>
        <source>Too many wrong keys. Wait for the delay to expire or reset the ECU.</source>
        <translation>错误密钥次数过多。请等待延时结束或复位 ECU。</translation>
    </message>
    <message>
        <source>Wait for the ECU's delay to expire before requesting a seed again.</source>
        <translation>请等待 ECU 的延时结束后再请求种子。</translation>
    </message>
    <message>
        <source>Switch to the session this service requires (usually the extended session).</source>
        <translation>请切换到此服务所需的会话（通常为扩展会话）。</translation>
    </message>
    <message>
        <source>Test failed</source>
        <translation>测试失败</translation>
    </message>
    <message>
        <source>Failed this operation cycle</source>
        <translation>本操作周期失败</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>待定</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Not completed since last clear</source>
        <translation>上次清除后未完成</translation>
    </message>
    <message>
        <source>Failed since last clear</source>
        <translation>上次清除后失败过</translation>
    </message>
    <message>
        <source>Not completed this operation cycle</source>
        <translation>本操作周期未完成</translation>
    </message>
    <message>
        <source>Warning indicator requested</source>
        <translation>请求警告指示灯</translation>
    </message>
    <message>
        <source>Open a CAN channel in Hardware to use diagnostics.</source>
        <translation>请在“硬件”中打开一个 CAN 通道以使用诊断。</translation>
    </message>
    <message>
        <source>This device does not support diagnostics. Diagnostics works with MZR-NVB and the simulated CAN device.</source>
        <translation>此设备不支持诊断。诊断功能适用于 MZR-NVB 和模拟 CAN 设备。</translation>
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
        <translation>序列号</translation>
    </message>
    <message>
        <source>Part number</source>
        <translation>零件号</translation>
    </message>
    <message>
        <source>Software version</source>
        <translation>软件版本</translation>
    </message>
    <message>
        <source>Active session</source>
        <translation>当前会话</translation>
    </message>
    <message>
        <source>Read data</source>
        <translation>读数据</translation>
    </message>
    <message>
        <source>Write data</source>
        <translation>写数据</translation>
    </message>
    <message>
        <source>Trouble codes</source>
        <translation>故障码</translation>
    </message>
    <message>
        <source>Security access</source>
        <translation>安全访问</translation>
    </message>
    <message>
        <source>Routine control</source>
        <translation>例程控制</translation>
    </message>
    <message>
        <source>ECU reset</source>
        <translation>ECU 复位</translation>
    </message>
    <message>
        <source>Custom request</source>
        <translation>自定义请求</translation>
    </message>
    <message>
        <source>Any service</source>
        <translation>任意服务</translation>
    </message>
    <message>
        <source>Every %1 ms</source>
        <translation>每 %1 ms</translation>
    </message>
    <message>
        <source>Functional</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Physical</source>
        <translation>物理</translation>
    </message>
    <message>
        <source> (%1 ms)</source>
        <translation>（%1 ms）</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>The ECU was asked not to send a positive response.</source>
        <translation>已要求 ECU 不发送肯定响应。</translation>
    </message>
    <message>
        <source>Positive response</source>
        <translation>肯定响应</translation>
    </message>
    <message numerus="yes">
        <source>%n byte(s)</source>
        <translation>
            <numerusform>%n 字节</numerusform>
        </translation>
    </message>
    <message>
        <source>Negative response · NRC 0x%1 %2</source>
        <translation>否定响应 · NRC 0x%1 %2</translation>
    </message>
    <message>
        <source>No response</source>
        <translation>无响应</translation>
    </message>
    <message>
        <source>The ECU did not respond. Check that the bitrate matches the bus, the request / response IDs are correct, the ECU is powered, and the termination and wiring are in place.</source>
        <translation>ECU 没有响应。请检查波特率与总线一致、请求/响应 ID 正确、ECU 已上电，以及终端电阻和接线完好。</translation>
    </message>
    <message>
        <source>Device busy</source>
        <translation>设备忙</translation>
    </message>
    <message>
        <source>The previous request has not finished. Try again.</source>
        <translation>上一个请求尚未完成。请重试。</translation>
    </message>
    <message>
        <source>Response does not match</source>
        <translation>响应不匹配</translation>
    </message>
    <message>
        <source>The response was not for this request (possibly a late reply to an earlier request) and was ignored. Send the request again.</source>
        <translation>该响应不属于此请求（可能是之前请求的迟到回复），已忽略。请重新发送请求。</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Connect the device and open the CAN channel in Hardware.</source>
        <translation>请连接设备并在“硬件”中打开 CAN 通道。</translation>
    </message>
    <message>
        <source>Not supported</source>
        <translation>不支持</translation>
    </message>
    <message>
        <source>The device firmware does not support this. Update the firmware.</source>
        <translation>设备固件不支持此功能。请更新固件。</translation>
    </message>
    <message>
        <source>Invalid request</source>
        <translation>无效请求</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>No response needed</source>
        <translation>无需响应</translation>
    </message>
    <message>
        <source>Positive</source>
        <translation>肯定</translation>
    </message>
    <message>
        <source>Negative</source>
        <translation>否定</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>超时</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>忙</translation>
    </message>
    <message>
        <source>Mismatch</source>
        <translation>不匹配</translation>
    </message>
    <message>
        <source>Positive response suppressed</source>
        <translation>肯定响应已抑制</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Addressing</source>
        <translation>寻址</translation>
    </message>
    <message>
        <source>Request</source>
        <translation>请求</translation>
    </message>
    <message>
        <source>Response</source>
        <translation>响应</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>Time taken (ms)</source>
        <translation>耗时 (ms)</translation>
    </message>
    <message>
        <source>Enter a functional ID to use functional addressing.</source>
        <translation>请输入功能 ID 以使用功能寻址。</translation>
    </message>
    <message>
        <source>Waiting for the ECU response… %1 s</source>
        <translation>正在等待 ECU 响应… %1 s</translation>
    </message>
    <message>
        <source>The device firmware does not support custom transport parameters. Update the device firmware, or restore the defaults in Transport.</source>
        <translation>设备固件不支持自定义传输参数。请更新设备固件，或在“传输”中恢复默认值。</translation>
    </message>
    <message>
        <source>The addressing could not be applied to the device.</source>
        <translation>无法将寻址设置应用到设备。</translation>
    </message>
    <message>
        <source>The request ID is not a valid CAN ID.</source>
        <translation>请求 ID 不是有效的 CAN ID。</translation>
    </message>
    <message>
        <source>The response ID is not a valid CAN ID.</source>
        <translation>响应 ID 不是有效的 CAN ID。</translation>
    </message>
    <message>
        <source>The functional ID is not a valid CAN ID.</source>
        <translation>功能 ID 不是有效的 CAN ID。</translation>
    </message>
    <message>
        <source>The padding byte must be a hex value from 00 to FF.</source>
        <translation>填充字节必须是 00 到 FF 之间的十六进制值。</translation>
    </message>
    <message>
        <source>Connect a MZR-NVB (or the simulated CAN device) in Hardware and open a CAN channel to use diagnostics.</source>
        <translation>请在“硬件”中连接 MZR-NVB（或模拟 CAN 设备）并打开 CAN 通道以使用诊断。</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message numerus="yes">
        <source>%n record(s)</source>
        <translation>
            <numerusform>%n 条记录</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 · %2 addressing · %3 ms</source>
        <translation>%1 · %2寻址 · %3 ms</translation>
    </message>
    <message>
        <source>functional</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>physical</source>
        <translation>物理</translation>
    </message>
    <message>
        <source>Request:  %1
Response: %2</source>
        <translation>请求：%1
响应：%2</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>（无）</translation>
    </message>
    <message>
        <source>Cannot write the file.</source>
        <translation>无法写入文件。</translation>
    </message>
    <message>
        <source>Export request history</source>
        <translation>导出请求历史</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV 文件 (*.csv)</translation>
    </message>
    <message>
        <source>Default session</source>
        <translation>默认会话</translation>
    </message>
    <message>
        <source>Programming session</source>
        <translation>编程会话</translation>
    </message>
    <message>
        <source>Extended session</source>
        <translation>扩展会话</translation>
    </message>
    <message>
        <source> · keep-alive on</source>
        <translation> · 保持连接已开启</translation>
    </message>
    <message>
        <source>Enter the DID as 4 hex digits, for example F190.</source>
        <translation>请输入 4 位十六进制 DID，例如 F190。</translation>
    </message>
    <message>
        <source>Text: %1
Hex:  %2 (%3 bytes)</source>
        <translation>文本：%1
十六进制：%2（%3 字节）</translation>
    </message>
    <message>
        <source>The data is not valid hex.</source>
        <translation>数据不是有效的十六进制。</translation>
    </message>
    <message>
        <source>Enter the data to write.</source>
        <translation>请输入要写入的数据。</translation>
    </message>
    <message>
        <source>DTC</source>
        <translation>DTC</translation>
    </message>
    <message>
        <source>Raw</source>
        <translation>原始值</translation>
    </message>
    <message>
        <source>Status byte</source>
        <translation>状态字节</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message numerus="yes">
        <source>%n DTC(s) · status availability mask %1</source>
        <translation>
            <numerusform>%n 个 DTC · 状态可用掩码 %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Clear DTCs</source>
        <translation>清除 DTC</translation>
    </message>
    <message>
        <source>Clear all trouble codes stored in the ECU? This cannot be undone.</source>
        <translation>清除 ECU 中存储的所有故障码？此操作无法撤销。</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Read the DTCs first.</source>
        <translation>请先读取 DTC。</translation>
    </message>
    <message>
        <source>Export DTCs</source>
        <translation>导出 DTC</translation>
    </message>
    <message>
        <source>The security level must be an odd hex value, for example 01.</source>
        <translation>安全等级必须是奇数的十六进制值，例如 01。</translation>
    </message>
    <message>
        <source>Already unlocked</source>
        <translation>已解锁</translation>
    </message>
    <message>
        <source>Enter the key as hex bytes, for example 12 34 56 78.</source>
        <translation>请以十六进制字节输入密钥，例如 12 34 56 78。</translation>
    </message>
    <message>
        <source>Unlocked (level %1)</source>
        <translation>已解锁（等级 %1）</translation>
    </message>
    <message>
        <source>Enter the routine ID as 4 hex digits, for example FF00.</source>
        <translation>请输入 4 位十六进制例程 ID，例如 FF00。</translation>
    </message>
    <message>
        <source>The parameters are not valid hex.</source>
        <translation>参数不是有效的十六进制。</translation>
    </message>
    <message>
        <source>Result: %1</source>
        <translation>结果：%1</translation>
    </message>
    <message>
        <source>Reset ECU</source>
        <translation>复位 ECU</translation>
    </message>
    <message>
        <source>Reset the ECU now? Communication with it stops briefly during the reset.</source>
        <translation>现在复位 ECU？复位期间与其通信会短暂中断。</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>复位</translation>
    </message>
    <message>
        <source>Enter the request as hex bytes, for example 22 F1 90.</source>
        <translation>请以十六进制字节输入请求，例如 22 F1 90。</translation>
    </message>
    <message>
        <source>Seed-key DLL not loaded: %1</source>
        <translation>未加载种子-密钥 DLL：%1</translation>
    </message>
    <message>
        <source>OBD standard</source>
        <translation>OBD 标准</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>Save ECU preset</source>
        <translation>保存 ECU 预设</translation>
    </message>
    <message>
        <source>Preset name (for example, the ECU name):</source>
        <translation>预设名称（例如 ECU 名称）：</translation>
    </message>
    <message>
        <source>Seed-Key DLL</source>
        <translation>种子-密钥 DLL</translation>
    </message>
    <message>
        <source>The project asks to load the seed-key DLL
%1

It runs inside this program with your rights. Load it only if you trust the project and the file.</source>
        <translation>该项目要求加载种子-密钥 DLL
%1

它将以您的权限在本程序中运行。仅当您信任该项目和该文件时才加载。</translation>
    </message>
    <message>
        <source>DLL files (*.dll)</source>
        <translation>DLL 文件 (*.dll)</translation>
    </message>
    <message>
        <source>DLL files (*.dll *.so)</source>
        <translation>DLL 文件 (*.dll *.so)</translation>
    </message>
    <message>
        <source>Select Seed-Key DLL</source>
        <translation>选择种子-密钥 DLL</translation>
    </message>
    <message>
        <source>After the seed arrives, the key is calculated with the DLL and sent automatically.</source>
        <translation>收到种子后，将用 DLL 计算密钥并自动发送。</translation>
    </message>
    <message>
        <source>The key algorithm is defined by the ECU supplier. Select the supplier&apos;s seed-key DLL above, or calculate the key with the supplier&apos;s tool and paste it here.</source>
        <translation>密钥算法由 ECU 供应商定义。请在上方选择供应商的种子-密钥 DLL，或用供应商的工具计算密钥并粘贴到这里。</translation>
    </message>
</context>
<context>
    <name>DiagnosticsPanel</name>
    <message>
        <source>Diagnostics</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>ECU preset</source>
        <translation>ECU 预设</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>保存…</translation>
    </message>
    <message>
        <source>Save the current addressing as a preset</source>
        <translation>将当前寻址保存为预设</translation>
    </message>
    <message>
        <source>Request ID</source>
        <translation>请求 ID</translation>
    </message>
    <message>
        <source>Response ID</source>
        <translation>响应 ID</translation>
    </message>
    <message>
        <source>Functional ID</source>
        <translation>功能 ID</translation>
    </message>
    <message>
        <source>Leave empty if functional addressing is not used</source>
        <translation>不使用功能寻址时留空</translation>
    </message>
    <message>
        <source>ID type</source>
        <translation>ID 类型</translation>
    </message>
    <message>
        <source>11-bit</source>
        <translation>11 位</translation>
    </message>
    <message>
        <source>29-bit</source>
        <translation>29 位</translation>
    </message>
    <message>
        <source>Response timeout</source>
        <translation>响应超时</translation>
    </message>
    <message>
        <source>Transport…</source>
        <translation>传输…</translation>
    </message>
    <message>
        <source>ISO-TP transport parameters (padding, flow control, timeouts)</source>
        <translation>ISO-TP 传输参数（填充、流控、超时）</translation>
    </message>
    <message>
        <source>Diagnostic session</source>
        <translation>诊断会话</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Programming</source>
        <translation>编程</translation>
    </message>
    <message>
        <source>Extended</source>
        <translation>扩展</translation>
    </message>
    <message>
        <source>Keep-alive</source>
        <translation>保持连接</translation>
    </message>
    <message>
        <source>Every 2000 ms</source>
        <translation>每 2000 ms</translation>
    </message>
    <message>
        <source>Send Tester Present (3E 80) in the background to keep a non-default session</source>
        <translation>在后台发送 Tester Present (3E 80) 以保持非默认会话</translation>
    </message>
    <message>
        <source>Pad frames to 8 bytes with</source>
        <translation>将帧填充到 8 字节，填充值</translation>
    </message>
    <message>
        <source>Block size</source>
        <translation>块大小</translation>
    </message>
    <message>
        <source>Block size in the flow control frames this device sends (0 = no limit)</source>
        <translation>本设备发送的流控帧中的块大小（0 = 不限制）</translation>
    </message>
    <message>
        <source>STmin</source>
        <translation>STmin</translation>
    </message>
    <message>
        <source>Minimum gap between consecutive frames the ECU sends to this device</source>
        <translation>ECU 向本设备发送连续帧的最小间隔</translation>
    </message>
    <message>
        <source>Flow control timeout</source>
        <translation>流控超时</translation>
    </message>
    <message>
        <source>Consecutive frame timeout</source>
        <translation>连续帧超时</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>默认值</translation>
    </message>
    <message>
        <source>Request history</source>
        <translation>请求历史</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>导出…</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Addressing</source>
        <translation>寻址</translation>
    </message>
    <message>
        <source>Request</source>
        <translation>请求</translation>
    </message>
    <message>
        <source>Response</source>
        <translation>响应</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>Time taken</source>
        <translation>耗时</translation>
    </message>
    <message>
        <source>Read Data By Identifier (22)</source>
        <translation>按标识符读数据 (22)</translation>
    </message>
    <message>
        <source>DID</source>
        <translation>DID</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>Write Data By Identifier (2E)</source>
        <translation>按标识符写数据 (2E)</translation>
    </message>
    <message>
        <source>Input as</source>
        <translation>输入格式</translation>
    </message>
    <message>
        <source>Text (ASCII)</source>
        <translation>文本 (ASCII)</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>十六进制</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>Writing usually requires the extended session and security access.</source>
        <translation>写入通常需要扩展会话和安全访问。</translation>
    </message>
    <message>
        <source>Diagnostic Trouble Codes (19 02 / 14)</source>
        <translation>诊断故障码 (19 02 / 14)</translation>
    </message>
    <message>
        <source>Status filter</source>
        <translation>状态过滤</translation>
    </message>
    <message>
        <source>All (FF)</source>
        <translation>全部 (FF)</translation>
    </message>
    <message>
        <source>Confirmed (08)</source>
        <translation>已确认 (08)</translation>
    </message>
    <message>
        <source>Pending (04)</source>
        <translation>待定 (04)</translation>
    </message>
    <message>
        <source>Test failed (01)</source>
        <translation>测试失败 (01)</translation>
    </message>
    <message>
        <source>Read DTCs</source>
        <translation>读取 DTC</translation>
    </message>
    <message>
        <source>Clear all…</source>
        <translation>全部清除…</translation>
    </message>
    <message>
        <source>DTC</source>
        <translation>DTC</translation>
    </message>
    <message>
        <source>Raw</source>
        <translation>原始值</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Security Access (27)</source>
        <translation>安全访问 (27)</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>等级</translation>
    </message>
    <message>
        <source>1. Request seed</source>
        <translation>1. 请求种子</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>种子</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>密钥</translation>
    </message>
    <message>
        <source>Key calculated from the seed (hex)</source>
        <translation>由种子计算出的密钥（十六进制）</translation>
    </message>
    <message>
        <source>2. Send key</source>
        <translation>2. 发送密钥</translation>
    </message>
    <message>
        <source>Calculate the key with a seed-key DLL</source>
        <translation>用种子-密钥 DLL 计算密钥</translation>
    </message>
    <message>
        <source>After the seed arrives, the key is calculated with the ECU supplier&apos;s seed-key DLL and sent automatically</source>
        <translation>收到种子后，用 ECU 供应商的种子-密钥 DLL 计算密钥并自动发送</translation>
    </message>
    <message>
        <source>No DLL selected</source>
        <translation>未选择 DLL</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>浏览…</translation>
    </message>
    <message>
        <source>DLL options</source>
        <translation>DLL 选项</translation>
    </message>
    <message>
        <source>Optional text passed to the DLL, as given by the ECU supplier</source>
        <translation>传给 DLL 的可选文本，由 ECU 供应商提供</translation>
    </message>
    <message>
        <source>The key algorithm is defined by the ECU supplier. Calculate the key from the seed with the supplier&apos;s tool and paste it here.</source>
        <translation>密钥算法由 ECU 供应商定义。请用供应商的工具根据种子计算密钥并粘贴到这里。</translation>
    </message>
    <message>
        <source>Routine Control (31)</source>
        <translation>例程控制 (31)</translation>
    </message>
    <message>
        <source>Routine ID</source>
        <translation>例程 ID</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Start (01)</source>
        <translation>启动 (01)</translation>
    </message>
    <message>
        <source>Stop (02)</source>
        <translation>停止 (02)</translation>
    </message>
    <message>
        <source>Request results (03)</source>
        <translation>请求结果 (03)</translation>
    </message>
    <message>
        <source>Parameters (hex, optional)</source>
        <translation>参数（十六进制，可选）</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>运行</translation>
    </message>
    <message>
        <source>ECU Reset (11)</source>
        <translation>ECU 复位 (11)</translation>
    </message>
    <message>
        <source>Hard reset (01)</source>
        <translation>硬复位 (01)</translation>
    </message>
    <message>
        <source>Key off/on reset (02)</source>
        <translation>钥匙关/开复位 (02)</translation>
    </message>
    <message>
        <source>Soft reset (03)</source>
        <translation>软复位 (03)</translation>
    </message>
    <message>
        <source>Reset ECU…</source>
        <translation>复位 ECU…</translation>
    </message>
    <message>
        <source>After a reset the ECU returns to the default session and security access must be unlocked again.</source>
        <translation>复位后 ECU 回到默认会话，安全访问需要重新解锁。</translation>
    </message>
    <message>
        <source>Custom request</source>
        <translation>自定义请求</translation>
    </message>
    <message>
        <source>Request (hex: service ID + parameters)</source>
        <translation>请求（十六进制：服务 ID + 参数）</translation>
    </message>
    <message>
        <source>Functional addressing</source>
        <translation>功能寻址</translation>
    </message>
    <message>
        <source>Suppress positive response</source>
        <translation>抑制肯定响应</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::FirmwareUpdateDialog</name>
    <message>
        <source>No MZR-NVB device found. Connect the device and click Refresh.</source>
        <translation>未找到 MZR-NVB 设备。请连接设备并点击“刷新”。</translation>
    </message>
    <message>
        <source>More than one device is connected. Keep only the device to be updated connected.</source>
        <translation>连接了多个设备。请只保留要更新的设备。</translation>
    </message>
    <message>
        <source>The device is in use. Disconnect it in the Devices panel first.</source>
        <translation>设备正在使用中。请先在“设备”面板中断开连接。</translation>
    </message>
    <message>
        <source>The selected file is not a valid firmware package.</source>
        <translation>所选文件不是有效的固件包。</translation>
    </message>
    <message>
        <source>This firmware is not for this device's hardware. Nothing was installed; the device still runs its previous firmware.</source>
        <translation>此固件不适用于该设备的硬件。未安装任何内容；设备仍运行之前的固件。</translation>
    </message>
    <message>
        <source>The device rejected the firmware.</source>
        <translation>设备拒绝了该固件。</translation>
    </message>
    <message>
        <source>Communication with the device failed. The device still runs its previous firmware; you can try again.</source>
        <translation>与设备通信失败。设备仍运行之前的固件；您可以重试。</translation>
    </message>
    <message>
        <source>The device did not reconnect in time.</source>
        <translation>设备未能及时重新连接。</translation>
    </message>
    <message>
        <source>MZR-NVB connected</source>
        <translation>MZR-NVB 已连接</translation>
    </message>
    <message>
        <source>No firmware package found</source>
        <translation>未找到固件包</translation>
    </message>
    <message>
        <source>The device firmware is already up to date.</source>
        <translation>设备固件已是最新版本。</translation>
    </message>
    <message>
        <source>The selected firmware is older than the device firmware. Installing it rolls the device back.</source>
        <translation>所选固件比设备固件旧。安装它会使设备回退。</translation>
    </message>
    <message>
        <source>Choose Firmware File</source>
        <translation>选择固件文件</translation>
    </message>
    <message>
        <source>Firmware (*.bin)</source>
        <translation>固件 (*.bin)</translation>
    </message>
    <message>
        <source>Roll the device firmware back from %1 to %2?

Only do this when advised by technical support. If the selected version is below the security level the device requires, the device refuses it and keeps its current firmware.

The update takes about one to two minutes. Do not unplug the device during the update.</source>
        <translation>要将设备固件从 %1 回退到 %2 吗？

请仅在技术支持建议时执行此操作。如果所选版本低于设备要求的安全级别，设备会拒绝该固件并保留当前固件。

升级大约需要一到两分钟。升级期间请勿拔出设备。</translation>
    </message>
    <message>
        <source>Update the device firmware from %1 to %2?

The update takes about one to two minutes. Do not unplug the device during the update.</source>
        <translation>要将设备固件从 %1 升级到 %2 吗？

升级大约需要一到两分钟。升级期间请勿拔出设备。</translation>
    </message>
    <message>
        <source>Sending firmware to the device...</source>
        <translation>正在向设备发送固件...</translation>
    </message>
    <message>
        <source>The device is restarting and installing the new firmware...</source>
        <translation>设备正在重启并安装新固件...</translation>
    </message>
    <message>
        <source>Update succeeded. The device firmware is now %1.</source>
        <translation>升级成功。设备固件现在为 %1。</translation>
    </message>
    <message>
        <source>The device kept firmware %1: it does not allow rolling back to %2, because that version is below the security level the device requires. Please contact support.</source>
        <translation>设备保留了固件 %1：%2 低于设备要求的安全级别，设备不允许回退到该版本。请联系技术支持。</translation>
    </message>
    <message>
        <source>The device restarted but its firmware is still %1: the new firmware did not pass verification and the device kept its previous firmware. Please contact support.</source>
        <translation>设备已重启，但固件仍为 %1：新固件未通过校验，设备保留了之前的固件。请联系技术支持。</translation>
    </message>
    <message>
        <source>The firmware was sent, but the device did not reconnect in time. Unplug and reconnect the device, then click Refresh to check the version.</source>
        <translation>固件已发送，但设备未能及时重新连接。请拔下并重新连接设备，然后点击“刷新”检查版本。</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::DevicePanel</name>
    <message>
        <source>Available Devices</source>
        <translation>可用设备</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Refreshing...</source>
        <translation>正在刷新...</translation>
    </message>
    <message>
        <source>Channel Configuration</source>
        <translation>通道配置</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>Select a device from the list</source>
        <translation>请从列表中选择设备</translation>
    </message>
    <message>
        <source>No devices found</source>
        <translation>未找到设备</translation>
    </message>
    <message>
        <source>Simulated Devices</source>
        <translation>模拟设备</translation>
    </message>
    <message>
        <source>Channels: %1</source>
        <translation>通道：%1</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Please select a device first.</source>
        <translation>请先选择设备。</translation>
    </message>
    <message>
        <source>Please enable at least one channel.</source>
        <translation>请至少启用一个通道。</translation>
    </message>
    <message>
        <source>%1 receive filter: %2</source>
        <translation>%1 接收过滤：%2</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Failed to create hardware driver for %1</source>
        <translation>无法为 %1 创建硬件驱动</translation>
    </message>
    <message>
        <source>Failed to initialize hardware driver.
%1</source>
        <translation>硬件驱动初始化失败。
%1</translation>
    </message>
    <message>
        <source>Failed to connect to device.
%1</source>
        <translation>连接设备失败。
%1</translation>
    </message>
    <message>
        <source>Connection failed: %1</source>
        <translation>连接失败：%1</translation>
    </message>
    <message>
        <source>Connection failed: Unknown error</source>
        <translation>连接失败：未知错误</translation>
    </message>
    <message>
        <source>Simulated CAN Device</source>
        <translation>模拟 CAN 设备</translation>
    </message>
    <message>
        <source>Simulated LIN Device</source>
        <translation>模拟 LIN 设备</translation>
    </message>
    <message>
        <source>Simulated %1 Channel %2</source>
        <translation>模拟 %1 通道 %2</translation>
    </message>
    <message>
        <source>%1 Channel %2</source>
        <translation>%1 通道 %2</translation>
    </message>
    <message>
        <source>Firmware %1 · Hardware %2</source>
        <translation>固件 %1 · 硬件 %2</translation>
    </message>
    <message>
        <source>Please enable at least one channel before connecting</source>
        <translation>连接前请至少启用一个通道</translation>
    </message>
    <message>
        <source>Baud:</source>
        <translation>波特率:</translation>
    </message>
    <message>
        <source>Role:</source>
        <translation>角色:</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>主节点</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>从节点</translation>
    </message>
    <message>
        <source>Show no-response</source>
        <translation>显示无响应</translation>
    </message>
    <message>
        <source>Slave (monitoring) only: show headers sent by the master that no slave answered. Off by default, since some frames are normally unanswered (e.g. event-triggered frames).</source>
        <translation>仅用于从节点（监听）：显示主节点发出但没有从节点应答的帧头。默认关闭，因为有些帧通常无人应答（例如事件触发帧）。</translation>
    </message>
    <message>
        <source>Custom timing</source>
        <translation>自定义时序</translation>
    </message>
    <message>
        <source>120 Ohm termination</source>
        <translation>120 欧终端电阻</translation>
    </message>
    <message>
        <source>Connect the device's built-in 120 Ohm terminating resistor on this channel. Takes effect when connecting; disconnect first to change it.</source>
        <translation>在此通道上接入设备内置的 120 欧终端电阻。连接时生效；如需更改请先断开。</translation>
    </message>
    <message>
        <source>Receive filter</source>
        <translation>接收过滤</translation>
    </message>
    <message>
        <source>CAN FD</source>
        <translation>CAN FD</translation>
    </message>
    <message>
        <source>Open this channel as CAN FD: send and receive frames of up to 64 bytes, optionally with a faster data phase. Takes effect when connecting.</source>
        <translation>以 CAN FD 方式打开此通道：收发最长 64 字节的帧，可选用更快的数据段。连接时生效。</translation>
    </message>
    <message>
        <source>Data:</source>
        <translation>数据:</translation>
    </message>
    <message>
        <source>Data phase bit rate, used by CAN FD frames sent with bit rate switch (BRS)</source>
        <translation>数据段波特率，用于带波特率切换（BRS）发送的 CAN FD 帧</translation>
    </message>
    <message>
        <source>Receive filter on</source>
        <translation>接收过滤已开启</translation>
    </message>
    <message>
        <source>● Connected</source>
        <translation>● 已连接</translation>
    </message>
    <message>
        <source>○ Idle</source>
        <translation>○ 空闲</translation>
    </message>
    <message>
        <source>Only receive listed IDs</source>
        <translation>仅接收列出的 ID</translation>
    </message>
    <message>
        <source>Don't receive listed IDs</source>
        <translation>不接收列出的 ID</translation>
    </message>
    <message>
        <source>e.g. 100-1FF, 7E8, 18DA00F1 (hex)</source>
        <translation>例如 100-1FF, 7E8, 18DA00F1（十六进制）</translation>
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
        <translation>数据 BRP:</translation>
    </message>
    <message>
        <source>Sample point %1% · %2 tq · actual %3 kbit/s</source>
        <translation>采样点 %1% · %2 tq · 实际 %3 kbit/s</translation>
    </message>
    <message>
        <source>  ⚠ ≠ baud %1k</source>
        <translation>  ⚠ ≠ 波特率 %1k</translation>
    </message>
    <message>
        <source>Data phase: sample point %1% · %2 tq · actual %3 kbit/s</source>
        <translation>数据段：采样点 %1% · %2 tq · 实际 %3 kbit/s</translation>
    </message>
    <message>
        <source>  ⚠ ≠ data %1k</source>
        <translation>  ⚠ ≠ 数据 %1k</translation>
    </message>
    <message>
        <source>enter at least one ID</source>
        <translation>请至少输入一个 ID</translation>
    </message>
    <message>
        <source>"%1" is not a hex ID</source>
        <translation>“%1” 不是十六进制 ID</translation>
    </message>
    <message>
        <source>"%1": start is greater than end</source>
        <translation>“%1”：起始值大于结束值</translation>
    </message>
    <message>
        <source>"%1" crosses 7FF: write standard and extended IDs separately</source>
        <translation>“%1” 跨越 7FF：请分开填写标准帧和扩展帧 ID</translation>
    </message>
    <message>
        <source>"%1" is above 1FFFFFFF</source>
        <translation>“%1” 超出 1FFFFFFF</translation>
    </message>
    <message>
        <source>at most 30 entries</source>
        <translation>最多 30 项</translation>
    </message>
    <message>
        <source>Filter received frames by CAN ID. On devices that support it the filtering is done on the device, so filtered frames do not use USB bandwidth. Your own transmitted frames are always shown, and diagnostics keep working. Filtered frames are not recorded either.
IDs in hex, separated by commas: single IDs or ranges such as 100-1FF; IDs above 7FF are extended frames; add x for a short extended ID (e.g. 100x). Up to 30 entries. Takes effect when connecting.</source>
        <translation>按 CAN ID 过滤接收的帧。在支持此功能的设备上由设备完成过滤，被过滤的帧不占用 USB 带宽。自己发送的帧始终显示，诊断照常工作。被过滤的帧也不会被记录。
ID 为十六进制，用逗号分隔：单个 ID 或范围（如 100-1FF）；大于 7FF 的 ID 为扩展帧；短扩展 ID 请加 x（如 100x）。最多 30 项。连接时生效。</translation>
    </message>
</context>
<context>
    <name>AppUpdater</name>
    <message>
        <source>Update Available</source>
        <translation>有可用更新</translation>
    </message>
    <message>
        <source>A new version is available.
TarvoStudio needs to close while updating and will reopen when the update tool is closed.

Update now?</source>
        <translation>有新版本可用。
TarvoStudio 在更新期间需要关闭，更新工具关闭后会重新打开。

现在更新吗？</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>About TarvoStudio</source>
        <translation>关于 TarvoStudio</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>A powerful bus analysis tool for automotive diagnostics and testing.</source>
        <translation>一款用于汽车诊断与测试的强大总线分析工具。</translation>
    </message>
    <message>
        <source>System Info</source>
        <translation>系统信息</translation>
    </message>
    <message>
        <source>Third Party</source>
        <translation>第三方组件</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>License</source>
        <translation>许可协议</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>网站</translation>
    </message>
    <message>
        <source>Check Updates</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>Copy Info</source>
        <translation>复制信息</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::AboutDialog</name>
    <message>
        <source>The list of third-party open-source components and their licenses is installed with TarvoStudio, in the licenses folder of the installation directory.</source>
        <translation>第三方开源组件及其许可证列表随 TarvoStudio 一起安装，位于安装目录的 licenses 文件夹中。</translation>
    </message>
    <message>
        <source>The third-party open-source components included with this software are under their own licenses. See the Third Party tab and the licenses folder of the installation directory.</source>
        <translation>本软件包含的第三方开源组件遵循其各自的许可证。请参阅“第三方组件”标签页和安装目录的 licenses 文件夹。</translation>
    </message>
    <message>
        <source>Update URL: &lt;a href="%1"&gt;%1&lt;/a&gt;</source>
        <translation>更新地址：&lt;a href="%1"&gt;%1&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Version 1.7.0
- Hardware page: simulated CAN and LIN devices, PEAK CAN and PEAK LIN interfaces and the Tarvo USB interface, with channel settings, CAN bit timing and receive filters
- Message monitor: live traffic decoded with DBC and LDF databases, with search, masks, saving and loading
- Databases page and project explorer showing the project's DBC and LDF databases
- Filters page with quick filters, pass and block rules and filter expressions
- Projects kept as workspace files and reopened at start-up
- Pages open as tabs that can be torn off into windows of their own
- Transmit page: single messages, message lists built by hand or from DBC and LDF databases, PC- and device-timed cyclic sending, sequences, LIN schedule tables and automatic responses
- Logging page: live and triggered recording to ASC, BLF and TRC files; Replay page: logs played back and sent to the bus, signals exported to CSV and MF4
- Signals page: watch and graph of decoded signals, exported as CSV and PNG
- Network statistics: per-channel and per-message counts, rates, bus load and cycle times
- Diagnostics page with UDS services and the Flash page
- Python scripts, orchestration rules and the script assistant
- Cloud projects, firmware update of the Tarvo USB interface
- Light and dark themes, English and Simplified Chinese
- About dialog and built-in help in English and Chinese</source>
        <translation>版本 1.7.0
- 硬件页面：模拟 CAN 和 LIN 设备、PEAK CAN 和 PEAK LIN 接口以及 Tarvo USB 接口，支持通道设置、CAN 位时序和接收过滤
- 报文监视器：用 DBC 和 LDF 数据库解码实时通信，支持搜索、屏蔽、保存和加载
- 数据库页面和项目浏览器显示项目的 DBC 和 LDF 数据库
- 过滤器页面：快速过滤、通过和阻止规则以及过滤表达式
- 项目保存为工作区文件，启动时重新打开
- 页面以标签页打开，可拖出为独立窗口
- 发送页面：单条报文、手动或从 DBC 和 LDF 数据库建立的报文列表、PC 定时和设备定时的周期发送、序列、LIN 调度表和自动响应
- 记录页面：实时记录和触发记录为 ASC、BLF 和 TRC 文件；回放页面：回放日志并发送到总线，将信号导出为 CSV 和 MF4
- 信号页面：监视已解码信号并绘制曲线，可导出为 CSV 和 PNG
- 网络统计：按通道和按报文统计计数、速率、总线负载和周期时间
- 诊断页面（UDS 服务）和刷写页面
- Python 脚本、编排规则和脚本助手
- 云端项目，Tarvo USB 接口的固件升级
- 浅色和深色主题，英文和简体中文
- 关于对话框和中英文内置帮助</translation>
    </message>
    <message>
        <source>Copyright © 2026 Tarvo. All rights reserved.
TarvoStudio is licensed to you under the terms shown in the License tab.</source>
        <translation>版权所有 © 2026 Tarvo。保留所有权利。
TarvoStudio 依据“许可协议”标签页所示条款授权您使用。</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>版本 %1</translation>
    </message>
    <message>
        <source>Build Date: %1</source>
        <translation>构建日期：%1</translation>
    </message>
    <message>
        <source>&lt;h3&gt;System Information&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Operating system:&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;&lt;b&gt;System architecture:&lt;/b&gt; %2&lt;/p&gt;&lt;p&gt;&lt;b&gt;Program:&lt;/b&gt; %3&lt;/p&gt;&lt;p&gt;&lt;b&gt;Qt version:&lt;/b&gt; %4&lt;/p&gt;</source>
        <translation>&lt;h3&gt;系统信息&lt;/h3&gt;&lt;p&gt;&lt;b&gt;操作系统：&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;&lt;b&gt;系统架构：&lt;/b&gt; %2&lt;/p&gt;&lt;p&gt;&lt;b&gt;程序：&lt;/b&gt; %3&lt;/p&gt;&lt;p&gt;&lt;b&gt;Qt 版本：&lt;/b&gt; %4&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Please download the latest version from %1.</source>
        <translation>请从 %1 下载最新版本。</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>This build was not deployed via the installer, so it cannot check for updates automatically.</source>
        <translation>此版本不是通过安装程序部署的，因此无法自动检查更新。</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>正在检查...</translation>
    </message>
    <message>
        <source>You are using the latest version.</source>
        <translation>您使用的已是最新版本。</translation>
    </message>
    <message>
        <source>Unable to check for updates. Please check your network connection and try again.</source>
        <translation>无法检查更新。请检查网络连接后重试。</translation>
    </message>
    <message>
        <source>Copy Info</source>
        <translation>复制信息</translation>
    </message>
    <message>
        <source>System information has been copied to the clipboard.</source>
        <translation>系统信息已复制到剪贴板。</translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>Tarvo Studio - Help</source>
        <translation>Tarvo Studio - 帮助</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Search help topics...</source>
        <translation>搜索帮助主题...</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Topics</source>
        <translation>主题</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Help Topics&lt;/h2&gt;&lt;p&gt;Select a topic from the left panel or use the search function.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;帮助主题&lt;/h2&gt;&lt;p&gt;请从左侧面板选择一个主题，或使用搜索功能。&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::HelpDialog</name>
    <message>
        <source>en_US</source>
        <comment>language folder of the built-in help content</comment>
        <translation>zh_CN</translation>
    </message>
    <message>
        <source>Getting Started</source>
        <translation>入门</translation>
    </message>
    <message>
        <source>Quick Start</source>
        <translation>快速入门</translation>
    </message>
    <message>
        <source>Interface Overview</source>
        <translation>界面概览</translation>
    </message>
    <message>
        <source>Operations</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Connecting a Device</source>
        <translation>连接设备</translation>
    </message>
    <message>
        <source>Viewing Messages</source>
        <translation>查看报文</translation>
    </message>
    <message>
        <source>Databases (DBC / LDF)</source>
        <translation>数据库（DBC / LDF）</translation>
    </message>
    <message>
        <source>Sending Messages</source>
        <translation>发送报文</translation>
    </message>
    <message>
        <source>Diagnostics (UDS)</source>
        <translation>诊断（UDS）</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>过滤器</translation>
    </message>
    <message>
        <source>Logging and Replay</source>
        <translation>记录与回放</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>Network Statistics</source>
        <translation>网络统计</translation>
    </message>
    <message>
        <source>Projects and Settings</source>
        <translation>项目与设置</translation>
    </message>
    <message>
        <source>Projects and Cloud Sync</source>
        <translation>项目与云同步</translation>
    </message>
    <message>
        <source>Checking for Updates</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Theme, Language and Crash Reports</source>
        <translation>主题、语言与崩溃报告</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>参考</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>键盘快捷键</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>Technical Support</source>
        <translation>技术支持</translation>
    </message>
    <message>
        <source>Search results for "%1"</source>
        <translation>“%1”的搜索结果</translation>
    </message>
    <message>
        <source>No topics contain "%1".</source>
        <translation>没有主题包含“%1”。</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::LoggingPanel</name>
    <message>
        <source>Choose a signal. Signals come from the DBC / LDF files in the project.</source>
        <translation>请选择一个信号。信号来自项目中的 DBC / LDF 文件。</translation>
    </message>
    <message>
        <source>The LDF file of this signal is no longer loaded.</source>
        <translation>此信号所在的 LDF 文件已不再加载。</translation>
    </message>
    <message>
        <source>The DBC file of this signal is no longer loaded.</source>
        <translation>此信号所在的 DBC 文件已不再加载。</translation>
    </message>
    <message>
        <source>The signal is no longer in the database.</source>
        <translation>数据库中已没有此信号。</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>ASC Log Files (*.asc)</source>
        <translation>ASC 日志文件 (*.asc)</translation>
    </message>
    <message>
        <source>BLF Log Files (*.blf)</source>
        <translation>BLF 日志文件 (*.blf)</translation>
    </message>
    <message>
        <source>PCAN Trace Files (*.trc)</source>
        <translation>PCAN 跟踪文件 (*.trc)</translation>
    </message>
    <message>
        <source>Select Log File</source>
        <translation>选择日志文件</translation>
    </message>
    <message>
        <source>Enter the message ID in hex, for example 7DF or 18DAF100.</source>
        <translation>请以十六进制输入报文 ID，例如 7DF 或 18DAF100。</translation>
    </message>
    <message>
        <source>A LIN frame ID is between 0 and 3F.</source>
        <translation>LIN 帧 ID 在 0 到 3F 之间。</translation>
    </message>
    <message>
        <source>This is a LIN signal. Choose a LIN channel or any channel.</source>
        <translation>这是 LIN 信号。请选择 LIN 通道或任意通道。</translation>
    </message>
    <message>
        <source>This is a CAN signal. Choose a CAN channel or any channel.</source>
        <translation>这是 CAN 信号。请选择 CAN 通道或任意通道。</translation>
    </message>
    <message>
        <source>Enter the value to compare with (physical value, a number).</source>
        <translation>请输入用于比较的数值（物理值，数字）。</translation>
    </message>
    <message>
        <source>Triggered logging</source>
        <translation>触发记录</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>Cannot create directory:
%1</source>
        <translation>无法创建目录：
%1</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 已存在。
要替换它吗？</translation>
    </message>
    <message>
        <source>Logging is already running.</source>
        <translation>记录已在运行。</translation>
    </message>
    <message>
        <source>Failed to open log file:
%1</source>
        <translation>无法打开日志文件：
%1</translation>
    </message>
    <message>
        <source>Failed to write log file:
%1
(%2)</source>
        <translation>无法写入日志文件：
%1
（%2）</translation>
    </message>
    <message>
        <source>Logging stopped: %1 could not be written (%2).
The frames logged before are kept in the file.</source>
        <translation>记录已停止：无法写入 %1（%2）。
之前记录的帧保留在文件中。</translation>
    </message>
    <message>
        <source>Waiting for trigger</source>
        <translation>等待触发</translation>
    </message>
    <message>
        <source>Waiting for trigger (%1 of %2 recorded)</source>
        <translation>等待触发（已记录 %1 / %2）</translation>
    </message>
    <message>
        <source>Recording trigger %1 of %2</source>
        <translation>正在记录第 %1 / %2 次触发</translation>
    </message>
    <message>
        <source>Stopped: cannot create the log file</source>
        <translation>已停止：无法创建日志文件</translation>
    </message>
    <message>
        <source>Finished: %1 trigger(s) recorded</source>
        <translation>已完成：记录了 %1 次触发</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>正在记录</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::SignalsPanel</name>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Graph</source>
        <translation>曲线</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::SignalWatchPanel</name>
    <message>
        <source>Filter by message / signal…</source>
        <translation>按报文 / 信号过滤…</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>报文</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>值</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Avg</source>
        <translation>平均</translation>
    </message>
    <message numerus="yes">
        <source>%n signal(s)</source>
        <translation><numerusform>%n 个信号</numerusform></translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::SignalGraphPanel</name>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Per-signal Y</source>
        <translation>独立 Y 轴</translation>
    </message>
    <message>
        <source>Independent Y axis: each signal scales to its own range (full height)</source>
        <translation>独立 Y 轴：每个信号按自身范围缩放（占满高度）</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>实时</translation>
    </message>
    <message>
        <source>Back to live (after wheel-zoom or drag-pan, click here to resume live follow)</source>
        <translation>回到实时（滚轮缩放或拖动平移后，点击此处恢复实时跟随）</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <translation>导出 CSV…</translation>
    </message>
    <message>
        <source>Export PNG…</source>
        <translation>导出 PNG…</translation>
    </message>
    <message numerus="yes">
        <source>%n signal(s)</source>
        <translation><numerusform>%n 个信号</numerusform></translation>
    </message>
    <message>
        <source>No signal data — connect / simulate / replay to plot</source>
        <translation>无信号数据 — 请连接 / 仿真 / 回放以绘制曲线</translation>
    </message>
    <message>
        <source>Check signals in the Data view to plot</source>
        <translation>请在“数据”视图中勾选要绘制的信号</translation>
    </message>
    <message>
        <source>Export signal CSV</source>
        <translation>导出信号 CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV 文件 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Export graph PNG</source>
        <translation>导出曲线 PNG</translation>
    </message>
    <message>
        <source>PNG images (*.png);;All files (*)</source>
        <translation>PNG 图片 (*.png);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Could not write %1</source>
        <translation>无法写入 %1</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::NetworkStatsPanel</name>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <translation>导出 CSV…</translation>
    </message>
    <message>
        <source>Bitrate (kbit/s):</source>
        <translation>波特率 (kbit/s)：</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Rx</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>Tx</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Rate (f/s)</source>
        <translation>速率 (帧/秒)</translation>
    </message>
    <message>
        <source>Bus load</source>
        <translation>总线负载</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>DLC</source>
        <translation>DLC</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>计数</translation>
    </message>
    <message>
        <source>Cycle (ms)</source>
        <translation>周期 (ms)</translation>
    </message>
    <message>
        <source>Min (ms)</source>
        <translation>最小 (ms)</translation>
    </message>
    <message>
        <source>Max (ms)</source>
        <translation>最大 (ms)</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>LATE</source>
        <translation>超时</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>Frames: %1  ·  Rx %2 / Tx %3  ·  IDs: %4  ·  Errors: %5</source>
        <translation>帧：%1  ·  接收 %2 / 发送 %3  ·  ID：%4  ·  错误：%5</translation>
    </message>
    <message>
        <source>Export statistics CSV</source>
        <translation>导出统计 CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV 文件 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Could not write %1</source>
        <translation>无法写入 %1</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::MessageSenderWidget</name>
    <message>
        <source>Message Sender</source>
        <translation>报文发送</translation>
    </message>
    <message>
        <source>Message Configuration</source>
        <translation>报文配置</translation>
    </message>
    <message>
        <source>CAN ID:</source>
        <translation>CAN ID：</translation>
    </message>
    <message>
        <source>Extended (29-bit)</source>
        <translation>扩展帧（29 位）</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>类型：</translation>
    </message>
    <message>
        <source>RTR (Remote Frame)</source>
        <translation>RTR（远程帧）</translation>
    </message>
    <message>
        <source>Remote frame: requests data for this ID instead of sending data.
Carries no data — Length means how many bytes you expect back.</source>
        <translation>远程帧：请求此 ID 的数据，而不是发送数据。
不携带数据——长度表示期望返回的字节数。</translation>
    </message>
    <message>
        <source>CAN FD</source>
        <translation>CAN FD</translation>
    </message>
    <message>
        <source>CAN FD frame: up to 64 data bytes. The channel must be opened as CAN FD.</source>
        <translation>CAN FD 帧：最多 64 个数据字节。通道必须以 CAN FD 方式打开。</translation>
    </message>
    <message>
        <source>BRS</source>
        <translation>BRS</translation>
    </message>
    <message>
        <source>Bit rate switch: send the data phase at the channel's data bit rate.</source>
        <translation>比特率切换：以通道的数据段波特率发送数据段。</translation>
    </message>
    <message>
        <source>Length:</source>
        <translation>长度：</translation>
    </message>
    <message>
        <source>(0-8 bytes)</source>
        <translation>（0-8 字节）</translation>
    </message>
    <message>
        <source>Data:</source>
        <translation>数据：</translation>
    </message>
    <message>
        <source>00 11 22 33 44 55 66 77</source>
        <translation>00 11 22 33 44 55 66 77</translation>
    </message>
    <message>
        <source>Send Once</source>
        <translation>发送一次</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>Add Message</source>
        <translation>添加报文</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>全部清除</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>加载</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Send All Once</source>
        <translation>全部发送一次</translation>
    </message>
    <message>
        <source>Send count:</source>
        <translation>发送次数：</translation>
    </message>
    <message>
        <source>Infinite</source>
        <translation>无限</translation>
    </message>
    <message>
        <source>How many times each message is sent; Infinite = until stopped</source>
        <translation>每条报文发送的次数；无限 = 直到停止</translation>
    </message>
    <message>
        <source>Start Cyclic</source>
        <translation>开始循环</translation>
    </message>
    <message>
        <source>Stop Cyclic</source>
        <translation>停止循环</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>长度</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Bus</source>
        <translation>总线</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Period (ms)</source>
        <translation>周期（ms）</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>已发送</translation>
    </message>
    <message>
        <source>Cyclic</source>
        <translation>循环</translation>
    </message>
    <message>
        <source>Single Message</source>
        <translation>单条报文</translation>
    </message>
    <message>
        <source>Message List</source>
        <translation>报文列表</translation>
    </message>
    <message>
        <source>Sequence</source>
        <translation>序列</translation>
    </message>
    <message>
        <source>LIN Schedule</source>
        <translation>LIN 调度</translation>
    </message>
    <message>
        <source>Auto Response</source>
        <translation>自动响应</translation>
    </message>
    <message>
        <source>Channel:</source>
        <translation>通道：</translation>
    </message>
    <message>
        <source>Target channel for single-message send</source>
        <translation>单条报文发送的目标通道</translation>
    </message>
    <message>
        <source>Header only (read slave response)</source>
        <translation>仅帧头（读取从节点响应）</translation>
    </message>
    <message>
        <source>Send only the frame header; the slave that owns this ID answers with its data.
Length means how many bytes you expect back.</source>
        <translation>只发送帧头；拥有此 ID 的从节点以其数据应答。
长度表示期望返回的字节数。</translation>
    </message>
    <message>
        <source>Slave: sending sets the response for this ID. The device answers with it each time the master sends the header.</source>
        <translation>从节点：发送即设置此 ID 的响应。每当主节点发送帧头时，设备都以它应答。</translation>
    </message>
    <message>
        <source>LIN ID:</source>
        <translation>LIN ID：</translation>
    </message>
    <message>
        <source>Select from LDF…</source>
        <translation>从 LDF 选择…</translation>
    </message>
    <message>
        <source>Pick a frame from loaded LDF to fill LIN ID / Length</source>
        <translation>从已加载的 LDF 中选取帧以填写 LIN ID / 长度</translation>
    </message>
    <message>
        <source>Select from DBC…</source>
        <translation>从 DBC 选择…</translation>
    </message>
    <message>
        <source>Pick a message from loaded DBC to fill CAN ID / Extended / Length</source>
        <translation>从已加载的 DBC 中选取报文以填写 CAN ID / 扩展帧 / 长度</translation>
    </message>
    <message>
        <source>Add from DBC…</source>
        <translation>从 DBC 添加…</translation>
    </message>
    <message>
        <source>Add one or more messages from loaded DBC to the list (Ctrl / Shift to select several)</source>
        <translation>从已加载的 DBC 向列表添加一条或多条报文（按 Ctrl / Shift 多选）</translation>
    </message>
    <message>
        <source>Add from LDF…</source>
        <translation>从 LDF 添加…</translation>
    </message>
    <message>
        <source>Add one or more frames from loaded LDF to the list (Ctrl / Shift to select several)</source>
        <translation>从已加载的 LDF 向列表添加一个或多个帧（按 Ctrl / Shift 多选）</translation>
    </message>
    <message>
        <source>Expect len:</source>
        <translation>期望长度：</translation>
    </message>
    <message>
        <source>(0-8, 12, 16, 20, 24, 32, 48, 64 bytes)</source>
        <translation>（0-8、12、16、20、24、32、48、64 字节）</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a data byte.</source>
        <translation>“%1”不是数据字节。</translation>
    </message>
    <message>
        <source>Send All</source>
        <translation>全部发送</translation>
    </message>
    <message>
        <source>Message List has no enabled messages.
Add messages to the list and check 'Enabled' first.</source>
        <translation>报文列表中没有启用的报文。
请先向列表添加报文并勾选“启用”。</translation>
    </message>
    <message>
        <source>No hardware connected. Please connect to a device first.</source>
        <translation>未连接硬件。请先连接设备。</translation>
    </message>
    <message>
        <source>Header-only LIN frames carry no data.</source>
        <translation>仅帧头的 LIN 帧不携带数据。</translation>
    </message>
    <message>
        <source>Remote frames carry no data.</source>
        <translation>远程帧不携带数据。</translation>
    </message>
    <message>
        <source>This frame is not in the loaded LDF files, or it has no signals. Edit the data bytes directly.</source>
        <translation>此帧不在已加载的 LDF 文件中，或没有信号。请直接编辑数据字节。</translation>
    </message>
    <message>
        <source>This message is not in the loaded DBC files, or it has no signals. Edit the data bytes directly.</source>
        <translation>此报文不在已加载的 DBC 文件中，或没有信号。请直接编辑数据字节。</translation>
    </message>
    <message>
        <source>Cyclic Send</source>
        <translation>循环发送</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>运行中</translation>
    </message>
    <message>
        <source>Running (timed by device)</source>
        <translation>运行中（由设备定时）</translation>
    </message>
    <message>
        <source>Running (%1 timed by device, %2 by PC)</source>
        <translation>运行中（%1 条由设备定时，%2 条由 PC 定时）</translation>
    </message>
    <message>
        <source>Timed by device: the timing does not go through the PC, so the period stays accurate even when the PC is busy.</source>
        <translation>由设备定时：定时不经过 PC，因此即使 PC 繁忙，周期也保持准确。</translation>
    </message>
    <message>
        <source>CAN ID</source>
        <translation>CAN ID</translation>
    </message>
    <message>
        <source>Ext</source>
        <translation>扩展</translation>
    </message>
    <message>
        <source>DLC</source>
        <translation>DLC</translation>
    </message>
    <message>
        <source>DBC File</source>
        <translation>DBC 文件</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Slave nodes actually on the bus</source>
        <translation>实际在总线上的从节点</translation>
    </message>
    <message>
        <source>Checked: frames this node publishes are sent as header only, and the node answers.
Unchecked: the node is not on the bus, so this device sends its frames with data.</source>
        <translation>勾选：此节点发布的帧仅发送帧头，由该节点应答。
不勾选：该节点不在总线上，因此本设备连同数据发送其帧。</translation>
    </message>
    <message>
        <source>Select from DBC</source>
        <translation>从 DBC 选择</translation>
    </message>
    <message>
        <source>No DBC loaded in current project.</source>
        <translation>当前工程未加载 DBC。</translation>
    </message>
    <message>
        <source>Select Message from DBC</source>
        <translation>从 DBC 选择报文</translation>
    </message>
    <message>
        <source>Select from LDF</source>
        <translation>从 LDF 选择</translation>
    </message>
    <message>
        <source>No LDF loaded in current project.</source>
        <translation>当前工程未加载 LDF。</translation>
    </message>
    <message>
        <source>Select Frame from LDF</source>
        <translation>从 LDF 选择帧</translation>
    </message>
    <message>
        <source>LIN ID</source>
        <translation>LIN ID</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>发布者</translation>
    </message>
    <message>
        <source>LDF File</source>
        <translation>LDF 文件</translation>
    </message>
    <message>
        <source>Add from DBC</source>
        <translation>从 DBC 添加</translation>
    </message>
    <message>
        <source>Add Messages from DBC</source>
        <translation>从 DBC 添加报文</translation>
    </message>
    <message>
        <source>Hold Ctrl or Shift to select several messages.</source>
        <translation>按住 Ctrl 或 Shift 可选择多条报文。</translation>
    </message>
    <message>
        <source>Add from LDF</source>
        <translation>从 LDF 添加</translation>
    </message>
    <message>
        <source>Add Frames from LDF</source>
        <translation>从 LDF 添加帧</translation>
    </message>
    <message>
        <source>Hold Ctrl or Shift to select several frames.</source>
        <translation>按住 Ctrl 或 Shift 可选择多个帧。</translation>
    </message>
    <message>
        <source>Message List (*.json);;All Files (*)</source>
        <translation>报文列表 (*.json);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Save Message List</source>
        <translation>保存报文列表</translation>
    </message>
    <message>
        <source>Cannot save the file:
%1</source>
        <translation>无法保存文件：
%1</translation>
    </message>
    <message>
        <source>Load Message List</source>
        <translation>加载报文列表</translation>
    </message>
    <message>
        <source>Cannot open the file:
%1</source>
        <translation>无法打开文件：
%1</translation>
    </message>
    <message>
        <source>The file is not a message list saved by this software.</source>
        <translation>该文件不是本软件保存的报文列表。</translation>
    </message>
    <message>
        <source>Replace the %1 messages in the list with the %2 messages in the file?</source>
        <translation>用文件中的 %2 条报文替换列表中的 %1 条报文？</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>标准帧</translation>
    </message>
    <message>
        <source>Extended</source>
        <translation>扩展帧</translation>
    </message>
    <message>
        <source>Standard remote</source>
        <translation>标准远程帧</translation>
    </message>
    <message>
        <source>Extended remote</source>
        <translation>扩展远程帧</translation>
    </message>
    <message>
        <source>Standard FD</source>
        <translation>标准 FD</translation>
    </message>
    <message>
        <source>Extended FD</source>
        <translation>扩展 FD</translation>
    </message>
    <message>
        <source>Standard FD + BRS</source>
        <translation>标准 FD + BRS</translation>
    </message>
    <message>
        <source>Extended FD + BRS</source>
        <translation>扩展 FD + BRS</translation>
    </message>
    <message>
        <source>Header only</source>
        <translation>仅帧头</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::TxSignalEditor</name>
    <message>
        <source>Signal</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>值</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Raw</source>
        <translation>原始值</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>范围</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>Select a message in the list above to edit its signals.</source>
        <translation>在上方列表中选择一条报文以编辑其信号。</translation>
    </message>
    <message>
        <source>Signals · %1</source>
        <translation>信号 · %1</translation>
    </message>
    <message>
        <source>Multiplexor: selects which group of signals is in the message.</source>
        <translation>多路复用器：选择报文中包含哪一组信号。</translation>
    </message>
    <message>
        <source>The message is too short for this signal. Increase the length to edit it.</source>
        <translation>报文长度不足以容纳此信号。请增加长度后再编辑。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number.</source>
        <translation>“%1”不是数字。</translation>
    </message>
    <message>
        <source>%1: %2 is out of range, set to %3.</source>
        <translation>%1：%2 超出范围，已设为 %3。</translation>
    </message>
    <message>
        <source>%1: raw value %2 is out of range, set to %3.</source>
        <translation>%1：原始值 %2 超出范围，已设为 %3。</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::LoginDialog</name>
    <message>
        <source>Sign In</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Tarvo Account</source>
        <translation>Tarvo 账户</translation>
    </message>
    <message>
        <source>Sign-up method</source>
        <translation>注册方式</translation>
    </message>
    <message>
        <source>Email registration</source>
        <translation>邮箱注册</translation>
    </message>
    <message>
        <source>Phone registration (+86)</source>
        <translation>手机注册 (+86)</translation>
    </message>
    <message>
        <source>Email or phone</source>
        <translation>邮箱或手机号</translation>
    </message>
    <message>
        <source>6-digit code</source>
        <translation>6 位验证码</translation>
    </message>
    <message>
        <source>Send code</source>
        <translation>发送验证码</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>验证码</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Optional</source>
        <translation>可选</translation>
    </message>
    <message>
        <source>Display name</source>
        <translation>显示名称</translation>
    </message>
    <message>
        <source>I have read and agree to the </source>
        <translation>我已阅读并同意</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>服务条款</translation>
    </message>
    <message>
        <source> and the </source>
        <translation>和</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>隐私政策</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>忘记密码？</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Bind</source>
        <translation>绑定</translation>
    </message>
    <message>
        <source>Reset Password</source>
        <translation>重置密码</translation>
    </message>
    <message>
        <source>Sign in to your Tarvo account</source>
        <translation>登录您的 Tarvo 账户</translation>
    </message>
    <message>
        <source>Create a Tarvo account</source>
        <translation>创建 Tarvo 账户</translation>
    </message>
    <message>
        <source>Bind a login method</source>
        <translation>绑定登录方式</translation>
    </message>
    <message>
        <source>Reset your password</source>
        <translation>重置密码</translation>
    </message>
    <message>
        <source>No account? Sign up</source>
        <translation>没有账户？立即注册</translation>
    </message>
    <message>
        <source>Already have an account? Sign in</source>
        <translation>已有账户？立即登录</translation>
    </message>
    <message>
        <source>Back to sign in</source>
        <translation>返回登录</translation>
    </message>
    <message>
        <source>Current password</source>
        <translation>当前密码</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>新密码</translation>
    </message>
    <message>
        <source>Enter your current password</source>
        <translation>请输入当前密码</translation>
    </message>
    <message>
        <source>At least 8 characters</source>
        <translation>至少 8 个字符</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>Phone (+86)</source>
        <translation>手机 (+86)</translation>
    </message>
    <message>
        <source>Email reset link</source>
        <translation>邮件重置链接</translation>
    </message>
    <message>
        <source>Phone verification code (+86)</source>
        <translation>手机验证码 (+86)</translation>
    </message>
    <message>
        <source>Phone number (+86)</source>
        <translation>手机号 (+86)</translation>
    </message>
    <message>
        <source>Send reset link</source>
        <translation>发送重置链接</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>请稍候...</translation>
    </message>
    <message>
        <source>Enter a valid email address</source>
        <translation>请输入有效的邮箱地址</translation>
    </message>
    <message>
        <source>Password must be at least 8 characters</source>
        <translation>密码至少需要 8 个字符</translation>
    </message>
    <message>
        <source>Please read and agree to the Terms of Service and the Privacy Policy</source>
        <translation>请阅读并同意服务条款和隐私政策</translation>
    </message>
    <message>
        <source>Enter the 6-digit verification code</source>
        <translation>请输入 6 位验证码</translation>
    </message>
    <message>
        <source>Enter your email first</source>
        <translation>请先输入邮箱</translation>
    </message>
    <message>
        <source>Enter your current password first</source>
        <translation>请先输入当前密码</translation>
    </message>
    <message>
        <source>If that email is registered, a reset message has been sent. Please check your inbox.</source>
        <translation>如果该邮箱已注册，重置邮件已发送，请查收。</translation>
    </message>
    <message>
        <source>Verification code sent. It is valid for 5 minutes.</source>
        <translation>验证码已发送，5 分钟内有效。</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::ChangePasswordDialog</name>
    <message>
        <source>Change Password</source>
        <translation>修改密码</translation>
    </message>
    <message>
        <source>Current password</source>
        <translation>当前密码</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>新密码</translation>
    </message>
    <message>
        <source>At least 8 characters</source>
        <translation>至少 8 个字符</translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation>确认新密码</translation>
    </message>
    <message>
        <source>After the password is changed, you will be signed out on all devices, including this one, and need to sign in again with the new password.</source>
        <translation>修改密码后，您将在所有设备（包括本设备）上退出登录，需要使用新密码重新登录。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>请稍候...</translation>
    </message>
    <message>
        <source>Please enter your current password.</source>
        <translation>请输入当前密码。</translation>
    </message>
    <message>
        <source>The new password must be at least 8 characters.</source>
        <translation>新密码至少需要 8 个字符。</translation>
    </message>
    <message>
        <source>The two new passwords do not match.</source>
        <translation>两次输入的新密码不一致。</translation>
    </message>
    <message>
        <source>The new password must be different from the current one.</source>
        <translation>新密码不能与当前密码相同。</translation>
    </message>
    <message>
        <source>Failed to change the password. Please try again later.</source>
        <translation>修改密码失败，请稍后重试。</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::FeedbackDialog</name>
    <message>
        <source>Send Feedback</source>
        <translation>发送反馈</translation>
    </message>
    <message>
        <source>Problem</source>
        <translation>问题</translation>
    </message>
    <message>
        <source>Suggestion</source>
        <translation>建议</translation>
    </message>
    <message>
        <source>Praise</source>
        <translation>表扬</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>What happened, or what would you like? For problems, the steps to reproduce help a lot.</source>
        <translation>遇到了什么问题，或者希望有什么改进？如果是问题，附上复现步骤会很有帮助。</translation>
    </message>
    <message>
        <source>Email, phone or WeChat (optional), so we can get back to you</source>
        <translation>邮箱、手机号或微信（选填），方便我们回复您</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message>
        <source>Attach a screenshot of the window</source>
        <translation>附加窗口截图</translation>
    </message>
    <message>
        <source>Attach the recent program log</source>
        <translation>附加最近的程序日志</translation>
    </message>
    <message>
        <source>Attach my account (%1) so you can reply</source>
        <translation>附加我的账号（%1），以便回复我</translation>
    </message>
    <message>
        <source>Screenshots and logs may show your project and bus data. Please preview them before attaching.</source>
        <translation>截图和日志可能包含您的工程和总线数据，附加前请先预览。</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Please describe the problem or suggestion.</source>
        <translation>请描述问题或建议。</translation>
    </message>
    <message>
        <source>Please keep it within %1 characters.</source>
        <translation>请控制在 %1 个字符以内。</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>正在发送...</translation>
    </message>
    <message>
        <source>Feedback Sent</source>
        <translation>反馈已发送</translation>
    </message>
    <message>
        <source>Thank you. We have received your feedback.</source>
        <translation>谢谢！我们已收到您的反馈。</translation>
    </message>
    <message>
        <source>Sending failed: %1. Please check the network and try again.</source>
        <translation>发送失败：%1。请检查网络后重试。</translation>
    </message>
    <message>
        <source>Screenshot to Attach</source>
        <translation>要附加的截图</translation>
    </message>
    <message>
        <source>Log to Attach</source>
        <translation>要附加的日志</translation>
    </message>
    <message>
        <source>There is no program log yet.</source>
        <translation>还没有程序日志。</translation>
    </message>
    <message>
        <source>The last lines of the program log:</source>
        <translation>程序日志的最后几行：</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::UsageStatsDialog</name>
    <message>
        <source>User Experience Improvement Program</source>
        <translation>用户体验改进计划</translation>
    </message>
    <message>
        <source>Join the User Experience Improvement Program to help us see which features are used most and improve them first. It is your choice, and TarvoStudio works the same either way.</source>
        <translation>加入用户体验改进计划，帮助我们了解哪些功能最常用并优先改进。是否加入由您决定，TarvoStudio 的功能不受影响。</translation>
    </message>
    <message>
        <source>Join the User Experience Improvement Program</source>
        <translation>加入用户体验改进计划</translation>
    </message>
    <message>
        <source>We collect usage statistics such as how often features are used. They are not linked to your account and do not include bus messages, projects or database files.</source>
        <translation>我们收集功能使用频率等使用统计。这些数据不与您的账户关联，也不包含总线报文、项目或数据库文件。</translation>
    </message>
    <message>
        <source>&lt;p&gt;If you join, TarvoStudio adds up once a day how many times each page and button is used, how long it is open, the types of devices and buses connected, and the software version, operating system version and interface language.&lt;/p&gt;&lt;p&gt;The statistics carry only a random installation ID that you can reset. They are not linked to your account, and do not include bus messages or IDs, names or paths of projects, databases and other files, or device serial numbers.&lt;/p&gt;&lt;p&gt;Under Help &amp;gt; User Experience Improvement Program you can change your choice, view the data to be sent or reset the installation ID at any time.&lt;/p&gt;</source>
        <translation>&lt;p&gt;加入后，TarvoStudio 每天汇总一次各页面和按钮的使用次数、打开时长、所连接的设备和总线类型，以及软件版本、操作系统版本和界面语言。&lt;/p&gt;&lt;p&gt;统计数据只带有一个可重置的随机安装 ID，不与您的账户关联，也不包含总线报文或 ID、项目/数据库及其他文件的名称或路径，或设备序列号。&lt;/p&gt;&lt;p&gt;您可以随时在“帮助 &amp;gt; 用户体验改进计划”中更改选择、查看将要发送的数据或重置安装 ID。&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>隐私政策</translation>
    </message>
    <message>
        <source>Learn more</source>
        <translation>了解更多</translation>
    </message>
    <message>
        <source>View Data to Be Sent</source>
        <translation>查看将要发送的数据</translation>
    </message>
    <message>
        <source>Reset Installation ID</source>
        <translation>重置安装 ID</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>加入</translation>
    </message>
    <message>
        <source>Don't Join</source>
        <translation>不加入</translation>
    </message>
    <message>
        <source>Data to Be Sent</source>
        <translation>将要发送的数据</translation>
    </message>
    <message>
        <source>Nothing has been collected yet.</source>
        <translation>尚未收集任何数据。</translation>
    </message>
    <message>
        <source>This is exactly what will be sent next time (counts per day, newest last).</source>
        <translation>这正是下次将要发送的内容（按天计数，最新的在最后）。</translation>
    </message>
    <message>
        <source>You have not joined the User Experience Improvement Program. Nothing is collected or sent.</source>
        <translation>您尚未加入用户体验改进计划，不会收集或发送任何数据。</translation>
    </message>
    <message>
        <source>A new random installation ID will be used from now on, and statistics not yet sent will be deleted.</source>
        <translation>今后将使用新的随机安装 ID，尚未发送的统计数据将被删除。</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
</context>
<context>
    <name>GUI::MainWindow::CloudProjectSync</name>
    <message>
        <source>Cloud Sync</source>
        <translation>云同步</translation>
    </message>
    <message>
        <source>Save Changes?</source>
        <translation>保存更改？</translation>
    </message>
    <message>
        <source>The current project has unsaved changes. Save before downloading another project?</source>
        <translation>当前工程有未保存的更改。下载其他工程前是否保存？</translation>
    </message>
    <message>
        <source>A local copy of this project already exists (revision %1).
Replace it with the cloud version (revision %2)?

Local changes that were never uploaded will be lost.</source>
        <translation>此工程的本地副本已存在（版本 %1）。
是否用云端版本（版本 %2）替换它？

从未上传的本地更改将会丢失。</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>Downloading project package...</source>
        <translation>正在下载工程包...</translation>
    </message>
    <message>
        <source>Unable to save the downloaded project package.</source>
        <translation>无法保存下载的工程包。</translation>
    </message>
    <message>
        <source>Project download failed.</source>
        <translation>工程下载失败。</translation>
    </message>
    <message>
        <source>The downloaded project could not be opened.</source>
        <translation>无法打开下载的工程。</translation>
    </message>
    <message>
        <source>Project downloaded: %1</source>
        <translation>工程已下载：%1</translation>
    </message>
    <message>
        <source>Invalid cloud project id.</source>
        <translation>云工程 ID 无效。</translation>
    </message>
    <message>
        <source>Unable to create the cloud workspace folder.</source>
        <translation>无法创建云工作区文件夹。</translation>
    </message>
    <message>
        <source>The project package does not contain a project file.</source>
        <translation>工程包中没有工程文件。</translation>
    </message>
    <message>
        <source>Unable to remove the previous backup: %1</source>
        <translation>无法删除之前的备份：%1</translation>
    </message>
    <message>
        <source>Unable to back up the existing local copy: %1</source>
        <translation>无法备份现有的本地副本：%1</translation>
    </message>
    <message>
        <source>Unable to move the downloaded project into place: %1</source>
        <translation>无法将下载的工程移到目标位置：%1</translation>
    </message>
    <message>
        <source>Uploading project package...</source>
        <translation>正在上传工程包...</translation>
    </message>
    <message>
        <source>

Download the cloud version before uploading again.</source>
        <translation>

请先下载云端版本，再重新上传。</translation>
    </message>
    <message>
        <source>Project upload failed.</source>
        <translation>工程上传失败。</translation>
    </message>
    <message>
        <source>Cloud returned an invalid upload response.</source>
        <translation>云端返回了无效的上传响应。</translation>
    </message>
    <message>
        <source>Project uploaded to cloud (revision %1)</source>
        <translation>工程已上传到云端（版本 %1）</translation>
    </message>
    <message>
        <source>Creating cloud project...</source>
        <translation>正在创建云工程...</translation>
    </message>
    <message>
        <source>Unable to create the cloud project.</source>
        <translation>无法创建云工程。</translation>
    </message>
    <message>
        <source>Unable to create a temporary project package.</source>
        <translation>无法创建临时工程包。</translation>
    </message>
    <message>
        <source>Unable to stage the project for migration.</source>
        <translation>无法准备要迁移的工程。</translation>
    </message>
    <message>
        <source>This project is now managed in your cloud workspace:

%1

The original files were left untouched, but they will no longer receive cloud updates.</source>
        <translation>此工程现在由您的云工作区管理：

%1

原始文件保持不变，但它们将不再接收云端更新。</translation>
    </message>
    <message>
        <source>Please sign in to your Tarvo account before uploading a project to Tarvo Cloud.</source>
        <translation>请先登录您的 Tarvo 账号，再将工程上传到 Tarvo 云。</translation>
    </message>
    <message>
        <source>Save the project before uploading.</source>
        <translation>请先保存工程再上传。</translation>
    </message>
    <message>
        <source>This project has no local copy to upload.</source>
        <translation>此工程没有可上传的本地副本。</translation>
    </message>
    <message>
        <source>Unable to open the local copy of this project.</source>
        <translation>无法打开此工程的本地副本。</translation>
    </message>
    <message>
        <source>This project has no local copy to keep.</source>
        <translation>此项目没有可保留的本地副本。</translation>
    </message>
    <message>
        <source>Keep My Version</source>
        <translation>保留我的版本</translation>
    </message>
    <message>
        <source>This saves your local changes to &quot;%1&quot; as a new cloud project.

The original cloud project is left untouched on the server — you can pull its latest version separately later if you need it.</source>
        <translation>这会将您对“%1”的本地更改保存为一个新的云端项目。

服务器上的原云端项目保持不变——如有需要，您稍后可以单独拉取其最新版本。</translation>
    </message>
    <message>
        <source>Rename Cloud Project</source>
        <translation>重命名云端项目</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>新名称：</translation>
    </message>
    <message>
        <source>Renaming cloud project...</source>
        <translation>正在重命名云端项目...</translation>
    </message>
    <message>
        <source>Unable to rename the cloud project.</source>
        <translation>无法重命名云端项目。</translation>
    </message>
    <message>
        <source>Project renamed</source>
        <translation>项目已重命名</translation>
    </message>
    <message>
        <source>Renamed in the cloud, but the local project file could not be updated.</source>
        <translation>云端已重命名，但无法更新本地项目文件。</translation>
    </message>
    <message>
        <source>Renamed locally, but the cloud copy could not be updated: %1</source>
        <translation>已在本地重命名，但无法更新云端副本：%1</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>Delete Cloud Project</source>
        <translation>删除云端项目</translation>
    </message>
    <message>
        <source>Permanently delete &quot;%1&quot; from Tarvo Cloud?

This removes every revision stored on the server. The local copy on this computer is left untouched.</source>
        <translation>要从 Tarvo 云端永久删除“%1”吗？

这会删除服务器上存储的所有修订版本。此计算机上的本地副本保持不变。</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Deleting cloud project...</source>
        <translation>正在删除云端项目...</translation>
    </message>
    <message>
        <source>Unable to delete the cloud project.</source>
        <translation>无法删除云端项目。</translation>
    </message>
    <message>
        <source>Project deleted from cloud</source>
        <translation>已从云端删除项目</translation>
    </message>
    <message>
        <source>Please sign in to your Tarvo account before downloading a project from Tarvo Cloud.</source>
        <translation>从 Tarvo 云端下载项目前，请先登录您的 Tarvo 账户。</translation>
    </message>
    <message>
        <source>Unable to load cloud projects.</source>
        <translation>无法加载云端项目。</translation>
    </message>
    <message>
        <source>%1  (revision %2, #%3)</source>
        <translation>%1  （修订版 %2，#%3）</translation>
    </message>
    <message>
        <source>There are no uploaded cloud projects to download.</source>
        <translation>没有可下载的已上传云端项目。</translation>
    </message>
    <message>
        <source>Download Project</source>
        <translation>下载项目</translation>
    </message>
    <message>
        <source>Cloud project:</source>
        <translation>云端项目：</translation>
    </message>
    <message>
        <source>The cloud project is missing its client id.</source>
        <translation>云端项目缺少客户端 ID。</translation>
    </message>
    <message>
        <source>The migrated project could not be opened.</source>
        <translation>无法打开迁移后的项目。</translation>
    </message>
    <message>
        <source>These scripts lie outside the project&apos;s folder and are not uploaded with it:

%1

Move them into the project&apos;s folder to keep them with the project. Upload without them?</source>
        <translation>以下脚本位于工程文件夹之外，不会随工程上传：

%1

请将它们移入工程文件夹，才能随工程保存。是否不带这些脚本继续上传？</translation>
    </message>
    <message>
        <source>Download cancelled.</source>
        <translation>已取消下载。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no longer in Tarvo Cloud: it was deleted there.

Upload this project as a new cloud project?</source>
        <translation>“%1”已不在 Tarvo 云端：它已在云端被删除。

是否将此工程上传为新的云端工程？</translation>
    </message>
    <message>
        <source>Project upload cancelled.</source>
        <translation>已取消上传工程。</translation>
    </message>
</context>
<context>
    <name>LoggingPanel</name>
    <message>
        <source>Logging</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>Log File:</source>
        <translation>日志文件：</translation>
    </message>
    <message>
        <source>Path to log file (.asc / .blf / .trc)</source>
        <translation>日志文件路径（.asc / .blf / .trc）</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>浏览…</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>格式：</translation>
    </message>
    <message>
        <source>Triggered logging</source>
        <translation>触发记录</translation>
    </message>
    <message>
        <source>Start when:</source>
        <translation>开始条件：</translation>
    </message>
    <message>
        <source>A message is received</source>
        <translation>收到某个报文</translation>
    </message>
    <message>
        <source>A signal meets a condition</source>
        <translation>某个信号满足条件</translation>
    </message>
    <message>
        <source>An error frame occurs</source>
        <translation>出现错误帧</translation>
    </message>
    <message>
        <source>Channel:</source>
        <translation>通道：</translation>
    </message>
    <message>
        <source>Any channel</source>
        <translation>任意通道</translation>
    </message>
    <message>
        <source>ID (hex):</source>
        <translation>ID（十六进制）：</translation>
    </message>
    <message>
        <source>Signal:</source>
        <translation>信号：</translation>
    </message>
    <message>
        <source>Add a DBC / LDF to the project first</source>
        <translation>请先向项目添加 DBC / LDF</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>数值</translation>
    </message>
    <message>
        <source>Keep before trigger:</source>
        <translation>触发前保留：</translation>
    </message>
    <message>
        <source>Record after trigger:</source>
        <translation>触发后记录：</translation>
    </message>
    <message>
        <source>Until stopped</source>
        <translation>直到停止</translation>
    </message>
    <message>
        <source>Number of triggers:</source>
        <translation>触发次数：</translation>
    </message>
    <message>
        <source>Each trigger is saved to its own file, named after the log file with _001, _002… appended.</source>
        <translation>每次触发保存为单独的文件，文件名为日志文件名加上 _001、_002…</translation>
    </message>
    <message>
        <source>Start Logging</source>
        <translation>开始记录</translation>
    </message>
    <message>
        <source>Stop Logging</source>
        <translation>停止记录</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>状态：</translation>
    </message>
    <message>
        <source>Frames logged:</source>
        <translation>已记录帧数：</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>时长：</translation>
    </message>
    <message>
        <source>Current file:</source>
        <translation>当前文件：</translation>
    </message>
    <message>
        <source>TRC is the PCAN trace format (PCAN-View / PCAN-Explorer). It holds CAN only: LIN frames are not recorded.</source>
        <translation>TRC 是 PCAN 跟踪格式（PCAN-View / PCAN-Explorer），只包含 CAN：不记录 LIN 帧。</translation>
    </message>
    <message>
        <source>ASC and BLF can be opened in CANoe / CANalyzer. All formats can be replayed here.</source>
        <translation>ASC 和 BLF 可以在 CANoe / CANalyzer 中打开。所有格式都可以在此回放。</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::ReplayPanel</name>
    <message>
        <source>Open Log…</source>
        <translation>打开日志…</translation>
    </message>
    <message>
        <source>No log loaded</source>
        <translation>未加载日志</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>单步</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Loop</source>
        <translation>循环</translation>
    </message>
    <message>
        <source>Export Signals…</source>
        <translation>导出信号…</translation>
    </message>
    <message>
        <source>Decode this log with the DBC / LDF files in the project and export the signals to a CSV file.</source>
        <translation>用项目中的 DBC / LDF 文件解码此日志，并将信号导出到 CSV 文件。</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>速度：</translation>
    </message>
    <message>
        <source>Fixed delay</source>
        <translation>固定间隔</translation>
    </message>
    <message>
        <source>Send to bus</source>
        <translation>发送到总线</translation>
    </message>
    <message>
        <source>Skip frames this computer sent while recording (Tx)</source>
        <translation>跳过记录时本机发送的帧（Tx）</translation>
    </message>
    <message>
        <source>IDs:</source>
        <translation>ID：</translation>
    </message>
    <message>
        <source>All IDs</source>
        <translation>所有 ID</translation>
    </message>
    <message>
        <source>Only these IDs</source>
        <translation>仅这些 ID</translation>
    </message>
    <message>
        <source>All except these IDs</source>
        <translation>除这些 ID 外的所有 ID</translation>
    </message>
    <message>
        <source>Hex, e.g. 7DF, 7E0-7EF</source>
        <translation>十六进制，例如 7DF, 7E0-7EF</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation>通道：</translation>
    </message>
    <message>
        <source>Replay sends the CAN frames in the log to the bus and may change the state of the vehicle or bench. LIN frames and error frames are not sent. The message page shows the frames the device actually sent.</source>
        <translation>回放会把日志中的 CAN 帧发送到总线，可能改变车辆或台架的状态。LIN 帧和错误帧不会发送。报文页面显示设备实际发送的帧。</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Log files (*.asc *.blf *.trc)</source>
        <translation>日志文件 (*.asc *.blf *.trc)</translation>
    </message>
    <message>
        <source>ASC logs (*.asc)</source>
        <translation>ASC 日志 (*.asc)</translation>
    </message>
    <message>
        <source>BLF logs (*.blf)</source>
        <translation>BLF 日志 (*.blf)</translation>
    </message>
    <message>
        <source>PCAN trace (*.trc)</source>
        <translation>PCAN 跟踪 (*.trc)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
    <message>
        <source>Open log</source>
        <translation>打开日志</translation>
    </message>
    <message>
        <source>Loading %1…</source>
        <translation>正在加载 %1…</translation>
    </message>
    <message>
        <source>The file holds no frames:
%1</source>
        <translation>该文件不含任何帧：
%1</translation>
    </message>
    <message>
        <source>Cannot read the log file:
%1</source>
        <translation>无法读取日志文件：
%1</translation>
    </message>
    <message>
        <source>CAN%1 →</source>
        <translation>CAN%1 →</translation>
    </message>
    <message>
        <source>Don't send</source>
        <translation>不发送</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid ID. Use hex IDs or ranges, e.g. 7DF, 7E0-7EF.</source>
        <translation>“%1”不是有效的 ID。请使用十六进制 ID 或范围，例如 7DF, 7E0-7EF。</translation>
    </message>
    <message>
        <source>No device connected, replay stopped.</source>
        <translation>未连接设备，回放已停止。</translation>
    </message>
    <message>
        <source>Sending failed, replay stopped.</source>
        <translation>发送失败，回放已停止。</translation>
    </message>
    <message>
        <source>Device disconnected, replay stopped.</source>
        <translation>设备已断开，回放已停止。</translation>
    </message>
    <message>
        <source>Connect a device with an open CAN channel to send to the bus.</source>
        <translation>请连接一个打开了 CAN 通道的设备以发送到总线。</translation>
    </message>
    <message>
        <source>No log loaded.</source>
        <translation>未加载日志。</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>正在播放</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>已暂停</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>%1 · %2 / %3 frames</source>
        <translation>%1 · %2 / %3 帧</translation>
    </message>
    <message>
        <source>%1 sent to bus, %2 skipped</source>
        <translation>%1 帧已发送到总线，%2 帧已跳过</translation>
    </message>
    <message>
        <source>%1 dropped (transmit queue full)</source>
        <translation>%1 帧被丢弃（发送队列已满）</translation>
    </message>
</context>
<context>
    <name>SignalExportDialog</name>
    <message>
        <source>Export Signals</source>
        <translation>导出信号</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Select None</source>
        <translation>全不选</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>帧数</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Export MF4…</source>
        <translation>导出 MF4…</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <translation>导出 CSV…</translation>
    </message>
    <message>
        <source>The first column is the time in seconds from the first frame in the file, followed by one column per signal. A row is written each time a message with a selected signal appears; the other signals keep their last value.</source>
        <translation>第一列是从文件第一帧起算的时间（秒），之后每个信号一列。每当出现含有所选信号的报文时写入一行；其他信号保持上一次的值。</translation>
    </message>
</context>
<context>
    <name>GUI::Dialogs::SignalExportDialog</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Filter by message or signal name</source>
        <translation>按报文或信号名称筛选</translation>
    </message>
    <message>
        <source>MF4 keeps the time of every message instead: one group per message, with a value only when the message appears.</source>
        <translation>MF4 则保留每个报文的时间：每个报文一组，只有报文出现时才有值。</translation>
    </message>
    <message>
        <source>No signals in this file can be decoded with the DBC / LDF files in the project. Add the database files to the project first; files associated with channels only decode those channels.</source>
        <translation>项目中的 DBC / LDF 文件无法解码此文件中的任何信号。请先向项目添加数据库文件；关联了通道的文件只解码这些通道。</translation>
    </message>
    <message>
        <source>Export Signals to MF4</source>
        <translation>导出信号到 MF4</translation>
    </message>
    <message>
        <source>Export Signals to CSV</source>
        <translation>导出信号到 CSV</translation>
    </message>
    <message>
        <source>MF4 files (*.mf4);;All files (*)</source>
        <translation>MF4 文件 (*.mf4);;所有文件 (*)</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV 文件 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Export cancelled.</source>
        <translation>导出已取消。</translation>
    </message>
    <message>
        <source>Not enough memory to export. Select fewer signals and try again.</source>
        <translation>内存不足，无法导出。请少选一些信号后重试。</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n signal(s) selected</source>
        <translation>
            <numerusform>已选择 %1 / %n 个信号</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 · %n frame(s)</source>
        <translation>
            <numerusform>%1 · %n 帧</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exported %n record(s) to %1</source>
        <translation>
            <numerusform>已导出 %n 条记录到 %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exported %n row(s) to %1</source>
        <translation>
            <numerusform>已导出 %n 行到 %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Core::Diagnostics::SeedKeyDll</name>
    <message>
        <source>Running this library was not allowed.</source>
        <translation>未允许运行此库。</translation>
    </message>
</context>
<context>
    <name>Core::Assistant::ScriptAssistantSession</name>
    <message>
        <source>Sign in to use the script assistant.</source>
        <translation>登录后即可使用脚本助手。</translation>
    </message>
    <message>
        <source>The assistant used too many steps. Please make the request more specific.</source>
        <translation>助手执行的步骤过多，请把请求说得更具体一些。</translation>
    </message>
    <message>
        <source>The connection ended before the assistant finished. Please try again.</source>
        <translation>助手完成之前连接已断开，请重试。</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::OrchestrationPanel</name>
    <message>
        <source>Frame: when [bus] receives ID [hex] (optional byte cond) → send. Signal: when DBC signal [op] value → send. (signal needs a loaded DBC)</source>
        <translation>帧：当 [总线] 收到 ID [十六进制]（可选字节条件）→ 发送。信号：当 DBC 信号 [运算符] 数值 → 发送。（信号需要已加载的 DBC）</translation>
    </message>
    <message>
        <source>When</source>
        <translation>当</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>帧</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>信号</translation>
    </message>
    <message>
        <source>Trigger frame ID (hex)</source>
        <translation>触发帧 ID（十六进制）</translation>
    </message>
    <message>
        <source>Data byte index for condition (-1 = none)</source>
        <translation>条件所用的数据字节序号（-1 = 无）</translation>
    </message>
    <message>
        <source>DBC signal name (needs a loaded DBC)</source>
        <translation>DBC 信号名（需要已加载的 DBC）</translation>
    </message>
    <message>
        <source>data hex e.g. DE AD</source>
        <translation>十六进制数据，例如 DE AD</translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation>添加规则</translation>
    </message>
    <message>
        <source>Remove Selected</source>
        <translation>删除所选</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>启动</translation>
    </message>
    <message>
        <source>List</source>
        <translation>列表</translation>
    </message>
    <message>
        <source>Flow</source>
        <translation>流程</translation>
    </message>
    <message>
        <source>Lanes</source>
        <translation>泳道</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>触发</translation>
    </message>
    <message>
        <source>Act Channel</source>
        <translation>动作通道</translation>
    </message>
    <message>
        <source>Act ID</source>
        <translation>动作 ID</translation>
    </message>
    <message>
        <source>Act Data</source>
        <translation>动作数据</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Engine unavailable</source>
        <translation>引擎不可用</translation>
    </message>
    <message>
        <source>Engine: %1 · rules %2 · fired %3</source>
        <translation>引擎：%1 · 规则 %2 · 已触发 %3</translation>
    </message>
    <message>
        <source>no signal name</source>
        <translation>未填写信号名</translation>
    </message>
    <message>
        <source>the threshold is not a number</source>
        <translation>阈值不是数字</translation>
    </message>
    <message>
        <source>the trigger identifier is not hexadecimal</source>
        <translation>触发 ID 不是十六进制数</translation>
    </message>
    <message>
        <source>the action identifier is not hexadecimal</source>
        <translation>动作 ID 不是十六进制数</translation>
    </message>
    <message>
        <source>the action data is longer than one frame</source>
        <translation>动作数据超过一帧的长度</translation>
    </message>
    <message>
        <source>Rule not added: %1</source>
        <translation>规则未添加：%1</translation>
    </message>
    <message>
        <source>Never sent: %1</source>
        <translation>不会发送：%1</translation>
    </message>
    <message>
        <source>running</source>
        <translation>运行中</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>No rules yet — add one to see the flow</source>
        <translation>还没有规则——添加一条即可看到流程</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::ScriptAssistantPanel</name>
    <message>
        <source>Script Assistant</source>
        <translation>脚本助手</translation>
    </message>
    <message>
        <source>AI credits left this month</source>
        <translation>本月剩余 AI 额度</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新建</translation>
    </message>
    <message>
        <source>Start a new conversation</source>
        <translation>开始新对话</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Sign in to use the script assistant.</source>
        <translation>登录后即可使用脚本助手。</translation>
    </message>
    <message>
        <source>About the AI service</source>
        <translation>关于 AI 服务</translation>
    </message>
    <message>
        <source>Requests are answered by large language models provided by domestic Chinese providers; the model used is shown under each answer. Only the content listed in the conversation is sent, the providers do not use it for training, and TarvoStudio&apos;s servers do not keep conversations unless you attach one to feedback. AI output can be wrong: review every script before running it.</source>
        <translation>请求由国内服务商提供的大语言模型回答，每条回答下方会显示所用模型。只发送对话中列出的内容，服务商不会将其用于训练；除非您把对话附在反馈中，TarvoStudio 的服务器不会保存对话。AI 的输出可能有误：运行任何脚本之前请先检查。</translation>
    </message>
    <message>
        <source>Ask about scripts, or describe a change</source>
        <translation>询问脚本相关问题，或描述要做的修改</translation>
    </message>
    <message>
        <source>Let the assistant read loaded databases (DBC)</source>
        <translation>允许助手读取已加载的数据库（DBC）</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Ctrl+Enter</source>
        <translation>Ctrl+Enter</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>已停止。</translation>
    </message>
    <message>
        <source>The assistant is not available right now (%1). Please try again later.</source>
        <translation>助手暂时不可用（%1），请稍后再试。</translation>
    </message>
    <message>
        <source>%1 credits left</source>
        <translation>剩余 %1 额度</translation>
    </message>
    <message>
        <source>Sent to the AI</source>
        <translation>发送给 AI 的内容</translation>
    </message>
    <message>
        <source>This is exactly what was sent to the AI for this step.</source>
        <translation>这正是此步骤发送给 AI 的全部内容。</translation>
    </message>
    <message>
        <source>(nothing)</source>
        <translation>（无）</translation>
    </message>
    <message>
        <source>Describe the script you need, or use the AI buttons on the Scripts page to write, modify or fix a script. Each change is shown to you first and only written when you apply it.</source>
        <translation>描述您需要的脚本，或使用脚本页面上的 AI 按钮编写、修改或修复脚本。每处修改都会先给您查看，只有在您应用后才会写入。</translation>
    </message>
    <message>
        <source>You</source>
        <translation>您</translation>
    </message>
    <message>
        <source>Assistant</source>
        <translation>助手</translation>
    </message>
    <message>
        <source>AI-generated by %1. Check before running.</source>
        <translation>由 %1 生成。运行前请检查。</translation>
    </message>
    <message>
        <source>Proposed script</source>
        <translation>建议的脚本</translation>
    </message>
    <message>
        <source>Applied</source>
        <translation>已应用</translation>
    </message>
    <message>
        <source>Discarded</source>
        <translation>已放弃</translation>
    </message>
    <message>
        <source>Review and apply</source>
        <translation>查看并应用</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>放弃</translation>
    </message>
    <message>
        <source>Thanks for the feedback</source>
        <translation>感谢您的反馈</translation>
    </message>
    <message>
        <source>Thanks, we will look into it</source>
        <translation>谢谢，我们会研究此问题</translation>
    </message>
    <message>
        <source>Helpful</source>
        <translation>有帮助</translation>
    </message>
    <message>
        <source>Not helpful</source>
        <translation>没有帮助</translation>
    </message>
    <message>
        <source>Trying the script on a simulated bus...</source>
        <translation>正在模拟总线上试运行脚本...</translation>
    </message>
    <message>
        <source>Thinking...</source>
        <translation>思考中...</translation>
    </message>
    <message>
        <source>Not verified:</source>
        <translation>未验证：</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
    <message>
        <source>About the AI service...</source>
        <translation>关于 AI 服务...</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Back to asking questions</source>
        <translation>返回提问</translation>
    </message>
    <message>
        <source>Write a new script</source>
        <translation>编写新脚本</translation>
    </message>
    <message>
        <source>How should the script change?</source>
        <translation>脚本应该如何修改？</translation>
    </message>
    <message>
        <source>Modify %1</source>
        <translation>修改 %1</translation>
    </message>
    <message>
        <source>Modify %1: %2</source>
        <translation>修改 %1：%2</translation>
    </message>
    <message>
        <source>Fix %1</source>
        <translation>修复 %1</translation>
    </message>
    <message>
        <source>Fix the error in %1</source>
        <translation>修复 %1 中的错误</translation>
    </message>
    <message>
        <source>Fix the error in %1: %2</source>
        <translation>修复 %1 中的错误：%2</translation>
    </message>
    <message>
        <source>Anything to add about the error (optional)</source>
        <translation>关于该错误的补充说明（可选）</translation>
    </message>
    <message>
        <source>New script: %1</source>
        <translation>新脚本：%1</translation>
    </message>
    <message>
        <source>Join the improvement program (attach conversations to feedback)</source>
        <translation>加入改进计划（在反馈中附上对话）</translation>
    </message>
    <message>
        <source>This month&apos;s AI credits are used up. They are renewed on the 1st of next month.</source>
        <translation>本月的 AI 额度已用完，将于下月 1 日恢复。</translation>
    </message>
</context>
<context>
    <name>GUI::MainWindow::ScriptController</name>
    <message>
        <source>Cannot keep up, dropped %1 frames (subscribe only the IDs you need, or move slow work out of the handler)</source>
        <translation>处理不过来，已丢弃 %1 帧（只订阅需要的 ID，或把耗时的工作移出处理函数）</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>已启动</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>Stopped (the script ended)</source>
        <translation>已停止（脚本自行结束）</translation>
    </message>
    <message>
        <source>Line %1: %2. The script has stopped.</source>
        <translation>第 %1 行：%2。脚本已停止。</translation>
    </message>
    <message>
        <source>%1. The script has stopped.</source>
        <translation>%1。脚本已停止。</translation>
    </message>
    <message>
        <source>%1 changed after it started; run it again to apply</source>
        <translation>%1 在启动后被修改；重新运行后生效</translation>
    </message>
</context>
<context>
    <name>Core::Scripting::ScriptHost</name>
    <message>
        <source>Line %1: </source>
        <translation>第 %1 行：</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>第 %1 行：%2</translation>
    </message>
    <message>
        <source>Script file not found: %1</source>
        <translation>找不到脚本文件：%1</translation>
    </message>
    <message>
        <source>Cannot start Python (%1). Check the Python interpreter setting.</source>
        <translation>无法启动 Python（%1）。请检查 Python 解释器设置。</translation>
    </message>
    <message>
        <source>Cannot send on %1</source>
        <translation>无法在 %1 上发送</translation>
    </message>
    <message>
        <source>Did not stop within 3 s (possibly a loop in on_stop); ended forcibly</source>
        <translation>3 秒内未停止（on_stop 中可能有循环）；已强制结束</translation>
    </message>
    <message>
        <source>Script process crashed</source>
        <translation>脚本进程崩溃</translation>
    </message>
    <message>
        <source>Script process exited with code %1</source>
        <translation>脚本进程退出，代码 %1</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::ScriptPanel</name>
    <message>
        <source>New…</source>
        <translation>新建…</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>添加…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>运行</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Stop All</source>
        <translation>全部停止</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Open in External Editor</source>
        <translation>在外部编辑器中打开</translation>
    </message>
    <message>
        <source>Write with AI…</source>
        <translation>用 AI 编写…</translation>
    </message>
    <message>
        <source>Describe what the script should do and let the AI write it</source>
        <translation>描述脚本要做什么，让 AI 来编写</translation>
    </message>
    <message>
        <source>Modify with AI…</source>
        <translation>用 AI 修改…</translation>
    </message>
    <message>
        <source>Tell the AI how to change this script</source>
        <translation>告诉 AI 如何修改此脚本</translation>
    </message>
    <message>
        <source>Fix with AI</source>
        <translation>用 AI 修复</translation>
    </message>
    <message>
        <source>Let the AI find the cause and propose a fix</source>
        <translation>让 AI 找出原因并提出修复方案</translation>
    </message>
    <message>
        <source>Select a script under Scripts in the Project Explorer, or create one with &quot;New…&quot;.</source>
        <translation>在项目浏览器的“脚本”下选择一个脚本，或用“新建…”创建一个。</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>输出</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Save Script</source>
        <translation>保存脚本</translation>
    </message>
    <message>
        <source>%1 has unsaved changes. Save them?</source>
        <translation>%1 有未保存的修改。是否保存？</translation>
    </message>
    <message>
        <source>Cannot save %1</source>
        <translation>无法保存 %1</translation>
    </message>
    <message>
        <source>· file not found</source>
        <translation>· 找不到文件</translation>
    </message>
    <message>
        <source>· modified</source>
        <translation>· 已修改</translation>
    </message>
    <message>
        <source>· saved</source>
        <translation>· 已保存</translation>
    </message>
    <message>
        <source>Run Again</source>
        <translation>再次运行</translation>
    </message>
    <message>
        <source>Python: automatic</source>
        <translation>Python：自动</translation>
    </message>
    <message>
        <source>Python: %1</source>
        <translation>Python：%1</translation>
    </message>
    <message>
        <source>Starting…</source>
        <translation>正在启动…</translation>
    </message>
    <message>
        <source>Running · modified</source>
        <translation>运行中 · 已修改</translation>
    </message>
    <message>
        <source>Running · %1</source>
        <translation>运行中 · %1</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>正在停止…</translation>
    </message>
    <message>
        <source>Error at line %1</source>
        <translation>第 %1 行出错</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Stopped (script ended)</source>
        <translation>已停止（脚本结束）</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>Install %1</source>
        <translation>安装 %1</translation>
    </message>
    <message>
        <source>Install the Python package &quot;%1&quot; for %2? pip downloads the package and runs its installation code.</source>
        <translation>为 %2 安装 Python 包“%1”？pip 会下载该包并运行其安装代码。</translation>
    </message>
    <message>
        <source>pip finished.</source>
        <translation>pip 已完成。</translation>
    </message>
    <message>
        <source>pip failed (exit code %1).</source>
        <translation>pip 失败（退出代码 %1）。</translation>
    </message>
    <message>
        <source>No external editor could be started.</source>
        <translation>无法启动外部编辑器。</translation>
    </message>
    <message>
        <source>All scripts</source>
        <translation>所有脚本</translation>
    </message>
    <message>
        <source>Line %1</source>
        <translation>第 %1 行</translation>
    </message>
    <message>
        <source>Script Changed on Disk</source>
        <translation>脚本在磁盘上已被修改</translation>
    </message>
    <message>
        <source>%1 was changed outside the program, and you have unsaved changes.</source>
        <translation>%1 已在程序外被修改，而您还有未保存的修改。</translation>
    </message>
    <message>
        <source>Reload from disk (lose your changes)</source>
        <translation>从磁盘重新加载（丢弃您的修改）</translation>
    </message>
    <message>
        <source>Keep my version</source>
        <translation>保留我的版本</translation>
    </message>
    <message>
        <source>New Script</source>
        <translation>新建脚本</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>文件名：</translation>
    </message>
    <message>
        <source>Could not create %1.</source>
        <translation>无法创建 %1。</translation>
    </message>
    <message>
        <source>Add Scripts</source>
        <translation>添加脚本</translation>
    </message>
    <message>
        <source>Python scripts (*.py)</source>
        <translation>Python 脚本 (*.py)</translation>
    </message>
    <message>
        <source>Remove %1 from the project? The file stays on disk and can be added back.</source>
        <translation>从项目中移除 %1？文件仍保留在磁盘上，可以再次添加。</translation>
    </message>
    <message>
        <source>The script is running and will be stopped.</source>
        <translation>该脚本正在运行，将被停止。</translation>
    </message>
    <message>
        <source>Remove Script</source>
        <translation>移除脚本</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>设置…</translation>
    </message>
    <message>
        <source>Script Settings</source>
        <translation>脚本设置</translation>
    </message>
    <message>
        <source>Python interpreter (empty: automatic):</source>
        <translation>Python 解释器（留空：自动）：</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>浏览…</translation>
    </message>
    <message>
        <source>Python Interpreter</source>
        <translation>Python 解释器</translation>
    </message>
    <message>
        <source>%1 is not a program that can be started.</source>
        <translation>%1 不是可以启动的程序。</translation>
    </message>
</context>
<context>
    <name>Core::Services::SequencePlan</name>
    <message>
        <source>Unknown channel</source>
        <translation>未知通道</translation>
    </message>
    <message>
        <source>Invalid ID</source>
        <translation>无效的 ID</translation>
    </message>
    <message>
        <source>Invalid data</source>
        <translation>无效的数据</translation>
    </message>
    <message>
        <source>Too many data bytes</source>
        <translation>数据字节过多</translation>
    </message>
    <message>
        <source>Invalid frame</source>
        <translation>无效的帧</translation>
    </message>
</context>
<context>
    <name>SequencePanel</name>
    <message>
        <source>Add Step</source>
        <translation>添加步骤</translation>
    </message>
    <message>
        <source>Add from Message List</source>
        <translation>从报文列表添加</translation>
    </message>
    <message>
        <source>Copy the selected rows of the message list as steps (all rows if none is selected)</source>
        <translation>将报文列表中选中的行复制为步骤（未选中时复制全部行）</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>上移</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>下移</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>全部清除</translation>
    </message>
    <message>
        <source>Each step sends one frame, then waits the given time before the next step. With a wait of 0 the next step goes out right after it. Timing is done by the PC.</source>
        <translation>每个步骤发送一帧，然后等待设定的时间再执行下一步骤。等待为 0 时下一步骤紧随其后发送。定时由 PC 完成。</translation>
    </message>
    <message>
        <source>On</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Then Wait (ms)</source>
        <translation>随后等待 (ms)</translation>
    </message>
    <message>
        <source>Repeat:</source>
        <translation>重复：</translation>
    </message>
    <message>
        <source>How many times to run the whole sequence (0 = until stopped)</source>
        <translation>整个序列运行的次数（0 = 直到停止）</translation>
    </message>
    <message>
        <source>Start Sequence</source>
        <translation>启动序列</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::SequencePanel</name>
    <message>
        <source>Standard</source>
        <translation>标准帧</translation>
    </message>
    <message>
        <source>Extended</source>
        <translation>扩展帧</translation>
    </message>
    <message>
        <source>Standard remote</source>
        <translation>标准远程帧</translation>
    </message>
    <message>
        <source>Extended remote</source>
        <translation>扩展远程帧</translation>
    </message>
    <message>
        <source>Standard FD</source>
        <translation>标准 FD</translation>
    </message>
    <message>
        <source>Extended FD</source>
        <translation>扩展 FD</translation>
    </message>
    <message>
        <source>Standard FD + BRS</source>
        <translation>标准 FD + BRS</translation>
    </message>
    <message>
        <source>Extended FD + BRS</source>
        <translation>扩展 FD + BRS</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Header only</source>
        <translation>仅帧头</translation>
    </message>
    <message>
        <source>Until stopped</source>
        <translation>直到停止</translation>
    </message>
    <message>
        <source>Device disconnected, sequence stopped</source>
        <translation>设备已断开，序列已停止</translation>
    </message>
    <message numerus="yes">
        <source>Stopped: sent %n frame(s)</source>
        <translation>
            <numerusform>已停止：已发送 %n 帧</numerusform>
        </translation>
    </message>
    <message>
        <source>Connect a device first</source>
        <translation>请先连接设备</translation>
    </message>
    <message>
        <source>Step %1</source>
        <translation>步骤 %1</translation>
    </message>
    <message>
        <source>The message list is empty</source>
        <translation>报文列表为空</translation>
    </message>
    <message numerus="yes">
        <source>Added %n step(s) from the message list</source>
        <translation>
            <numerusform>已从报文列表添加 %n 个步骤</numerusform>
        </translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>全部清除</translation>
    </message>
    <message>
        <source>Remove all steps of the sequence?</source>
        <translation>删除序列的所有步骤？</translation>
    </message>
    <message>
        <source>Step %1: %2</source>
        <translation>步骤 %1：%2</translation>
    </message>
    <message>
        <source>cannot be sent on this device</source>
        <translation>无法在此设备上发送</translation>
    </message>
    <message>
        <source>No step is enabled</source>
        <translation>没有启用的步骤</translation>
    </message>
    <message>
        <source>To repeat until stopped, the waits must add up to more than 0 ms</source>
        <translation>若要重复直到停止，等待时间之和必须大于 0 ms</translation>
    </message>
    <message>
        <source>The sequence could not be started: %1</source>
        <translation>无法启动序列：%1</translation>
    </message>
    <message>
        <source>Running…</source>
        <translation>正在运行…</translation>
    </message>
    <message>
        <source>Step %1 of %2 · round %3 of %4</source>
        <translation>第 %1/%2 步 · 第 %3/%4 轮</translation>
    </message>
    <message>
        <source>Step %1 of %2 · round %3</source>
        <translation>第 %1/%2 步 · 第 %3 轮</translation>
    </message>
    <message>
        <source>Sending failed, sequence stopped</source>
        <translation>发送失败，序列已停止</translation>
    </message>
    <message numerus="yes">
        <source>Done: sent %n frame(s)</source>
        <translation>
            <numerusform>完成：已发送 %n 帧</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LinSchedulePanel</name>
    <message>
        <source>Schedule table:</source>
        <translation>调度表：</translation>
    </message>
    <message>
        <source>Channel:</source>
        <translation>通道：</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>启动</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Custom tables</source>
        <translation>自定义调度表</translation>
    </message>
    <message>
        <source>New…</source>
        <translation>新建…</translation>
    </message>
    <message>
        <source>Copy…</source>
        <translation>复制…</translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation>编辑…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Automatic switching</source>
        <translation>自动切换</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>添加…</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::LinSchedulePanel</name>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>帧</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Slot (ms)</source>
        <translation>时隙 (ms)</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>已发送</translation>
    </message>
    <message>
        <source>Late</source>
        <translation>延迟</translation>
    </message>
    <message>
        <source>No response</source>
        <translation>无响应</translation>
    </message>
    <message>
        <source>Collisions</source>
        <translation>冲突</translation>
    </message>
    <message>
        <source>On</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>While running</source>
        <translation>运行时</translation>
    </message>
    <message>
        <source>When</source>
        <translation>条件</translation>
    </message>
    <message>
        <source>Switch to</source>
        <translation>切换到</translation>
    </message>
    <message>
        <source>The device sends the headers by itself on time, as LIN master. Changing the schedule table while running switches at the end of the current slot.</source>
        <translation>设备作为 LIN 主节点自行按时发送帧头。运行时更换调度表将在当前时隙结束时切换。</translation>
    </message>
    <message>
        <source>Could not switch the schedule table on the device.</source>
        <translation>无法在设备上切换调度表。</translation>
    </message>
    <message>
        <source>Master publishes</source>
        <translation>主节点发布</translation>
    </message>
    <message>
        <source>Read slave response</source>
        <translation>读取从节点响应</translation>
    </message>
    <message>
        <source>Event-triggered</source>
        <translation>事件触发</translation>
    </message>
    <message>
        <source>Sporadic (sent when updated)</source>
        <translation>零星帧（更新时发送）</translation>
    </message>
    <message>
        <source>%1, on collision</source>
        <translation>%1，冲突时</translation>
    </message>
    <message>
        <source>Connect a device with a LIN channel opened as master to run a schedule table.</source>
        <translation>请连接一个以主节点方式打开 LIN 通道的设备以运行调度表。</translation>
    </message>
    <message>
        <source>Open a LIN channel as master to run a schedule table.</source>
        <translation>请以主节点方式打开一个 LIN 通道以运行调度表。</translation>
    </message>
    <message>
        <source>This device does not run schedule tables itself. Update the device firmware.</source>
        <translation>此设备不能自行运行调度表。请更新设备固件。</translation>
    </message>
    <message>
        <source>Load an LDF file with schedule tables first.</source>
        <translation>请先加载包含调度表的 LDF 文件。</translation>
    </message>
    <message>
        <source>This schedule table has %1 slots; the device supports up to %2.</source>
        <translation>此调度表有 %1 个时隙；设备最多支持 %2 个。</translation>
    </message>
    <message>
        <source>%1 event-triggered or sporadic slot(s) skipped: update the device firmware to run them.</source>
        <translation>已跳过 %1 个事件触发或零星时隙：请更新设备固件以运行它们。</translation>
    </message>
    <message>
        <source>%1 slot(s) skipped: frame not found in the LDF file.</source>
        <translation>已跳过 %1 个时隙：在 LDF 文件中未找到帧。</translation>
    </message>
    <message>
        <source>Could not start the schedule table on the device.</source>
        <translation>无法在设备上启动调度表。</translation>
    </message>
    <message>
        <source>%1 · cycles %2 · headers sent %3 · late %4 (max %5 us) · no response %6 · inserted %7 · collisions %8</source>
        <translation>%1 · 周期 %2 · 已发送帧头 %3 · 延迟 %4（最大 %5 us）· 无响应 %6 · 插入 %7 · 冲突 %8</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>运行中</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::AutorespPanel</name>
    <message>
        <source>Add Rule</source>
        <translation>添加规则</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>全部清除</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>启动</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>This device has no automatic-response slots. Update the device firmware.</source>
        <translation>此设备没有自动响应槽。请更新设备固件。</translation>
    </message>
    <message>
        <source>On</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Rx Channel</source>
        <translation>接收通道</translation>
    </message>
    <message>
        <source>Rx ID</source>
        <translation>接收 ID</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>Match</source>
        <translation>匹配</translation>
    </message>
    <message>
        <source>Tx Channel</source>
        <translation>发送通道</translation>
    </message>
    <message>
        <source>Tx ID</source>
        <translation>发送 ID</translation>
    </message>
    <message>
        <source>Tx Data</source>
        <translation>发送数据</translation>
    </message>
    <message>
        <source>Delay (ms)</source>
        <translation>延时 (ms)</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>次数</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>时长</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>标准帧</translation>
    </message>
    <message>
        <source>Extended</source>
        <translation>扩展帧</translation>
    </message>
    <message>
        <source>%1 µs</source>
        <translation>%1 µs</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>Beyond the device limit, this entry will not reply</source>
        <translation>超出设备上限，此条目不会响应</translation>
    </message>
    <message>
        <source>Running (device replies) · %1 enabled / up to %2</source>
        <translation>运行中（设备响应）· 已启用 %1 / 最多 %2</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>Rule %1</source>
        <translation>规则 %1</translation>
    </message>
</context>
<context>
    <name>FlashPanel</name>
    <message>
        <source>Extended session (10 03)</source>
        <translation>扩展会话 (10 03)</translation>
    </message>
    <message>
        <source>Pre-programming check routine (31 01)</source>
        <translation>编程前检查例程 (31 01)</translation>
    </message>
    <message>
        <source>Pre-programming check routine ID</source>
        <translation>编程前检查例程 ID</translation>
    </message>
    <message>
        <source>Disable DTC setting, functional (85 82)</source>
        <translation>禁用 DTC 设置，功能寻址 (85 82)</translation>
    </message>
    <message>
        <source>Disable communication, functional (28 83 01)</source>
        <translation>禁用通信，功能寻址 (28 83 01)</translation>
    </message>
    <message>
        <source>Security access (27), level</source>
        <translation>安全访问 (27)，级别</translation>
    </message>
    <message>
        <source>Request-seed sub-function, an odd hex value such as 01 or 11</source>
        <translation>请求种子子功能，奇数十六进制值，例如 01 或 11</translation>
    </message>
    <message>
        <source>Erase each segment, routine (31 01)</source>
        <translation>擦除每个段，例程 (31 01)</translation>
    </message>
    <message>
        <source>Routine ID (hex); start address and length of the segment are appended</source>
        <translation>例程 ID（十六进制）；会附加段的起始地址和长度</translation>
    </message>
    <message>
        <source>Address / length bytes</source>
        <translation>地址 / 长度字节数</translation>
    </message>
    <message>
        <source>Compression / encryption method (hex); 00 = none</source>
        <translation>压缩 / 加密方式（十六进制）；00 = 无</translation>
    </message>
    <message>
        <source>Largest Transfer Data request, including service ID and block counter; 0 uses the length the ECU reports</source>
        <translation>最大传输数据请求长度，含服务 ID 和块计数器；0 表示使用 ECU 报告的长度</translation>
    </message>
    <message>
        <source>Retries per block</source>
        <translation>每块重试次数</translation>
    </message>
    <message>
        <source>Check routine after download (31 01)</source>
        <translation>下载后执行检查例程 (31 01)</translation>
    </message>
    <message>
        <source>Check routine ID</source>
        <translation>检查例程 ID</translation>
    </message>
    <message>
        <source>Append CRC32 of all data to the check routine</source>
        <translation>在检查例程中附加全部数据的 CRC32</translation>
    </message>
    <message>
        <source>ECU reset (11 01)</source>
        <translation>ECU 复位 (11 01)</translation>
    </message>
    <message>
        <source>Enable communication and DTC setting again, functional (28 80 01, 85 81)</source>
        <translation>重新启用通信和 DTC 设置，功能寻址 (28 80 01, 85 81)</translation>
    </message>
    <message>
        <source>Custom steps</source>
        <translation>自定义步骤</translation>
    </message>
    <message>
        <source>Before programming session</source>
        <translation>编程会话之前</translation>
    </message>
    <message>
        <source>After security access</source>
        <translation>安全访问之后</translation>
    </message>
    <message>
        <source>After download</source>
        <translation>下载之后</translation>
    </message>
    <message>
        <source>At the end</source>
        <translation>结束时</translation>
    </message>
    <message>
        <source>When</source>
        <translation>时机</translation>
    </message>
    <message>
        <source>Request (hex)</source>
        <translation>请求（十六进制）</translation>
    </message>
    <message>
        <source>Functional</source>
        <translation>功能寻址</translation>
    </message>
    <message>
        <source>Ignore negative</source>
        <translation>忽略否定响应</translation>
    </message>
    <message>
        <source>ECU</source>
        <translation>ECU</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Sequence</source>
        <translation>流程</translation>
    </message>
    <message>
        <source>BIN start address</source>
        <translation>BIN 起始地址</translation>
    </message>
    <message>
        <source>00000000</source>
        <translation>00000000</translation>
    </message>
    <message>
        <source>Address of the first byte of a BIN file (hex)</source>
        <translation>BIN 文件第一个字节的地址（十六进制）</translation>
    </message>
    <message>
        <source>Intel HEX, S-record (S19 / S28 / S37) or BIN</source>
        <translation>Intel HEX、S-record（S19 / S28 / S37）或 BIN</translation>
    </message>
    <message>
        <source>Max block length</source>
        <translation>最大块长度</translation>
    </message>
    <message>
        <source>From ECU</source>
        <translation>由 ECU 决定</translation>
    </message>
    <message>
        <source>Data format (34)</source>
        <translation>数据格式 (34)</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>起始</translation>
    </message>
    <message>
        <source>End</source>
        <translation>结束</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>长度</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>浏览…</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>导入…</translation>
    </message>
    <message>
        <source>Load a sequence saved with Export</source>
        <translation>加载用导出保存的流程</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>导出…</translation>
    </message>
    <message>
        <source>Save this sequence to a file, for example to use the same one on another PC</source>
        <translation>将此流程保存到文件，例如在另一台电脑上使用相同流程</translation>
    </message>
    <message>
        <source>Start flashing</source>
        <translation>开始刷写</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::FlashPanel</name>
    <message>
        <source>%1 must be a hex value up to %2.</source>
        <translation>%1 必须是不超过 %2 的十六进制值。</translation>
    </message>
    <message>
        <source>Pre-programming check routine ID</source>
        <translation>编程前检查例程 ID</translation>
    </message>
    <message>
        <source>Security level</source>
        <translation>安全级别</translation>
    </message>
    <message>
        <source>Erase routine ID</source>
        <translation>擦除例程 ID</translation>
    </message>
    <message>
        <source>Data format</source>
        <translation>数据格式</translation>
    </message>
    <message>
        <source>Check routine ID</source>
        <translation>检查例程 ID</translation>
    </message>
    <message>
        <source>The security level must be odd, for example 01 or 11.</source>
        <translation>安全级别必须为奇数，例如 01 或 11。</translation>
    </message>
    <message>
        <source>Custom step %1: the request must be hex bytes, for example 31 01 02 03.</source>
        <translation>自定义步骤 %1：请求必须是十六进制字节，例如 31 01 02 03。</translation>
    </message>
    <message>
        <source>The BIN start address must be hex, for example 08000000.</source>
        <translation>BIN 起始地址必须是十六进制，例如 08000000。</translation>
    </message>
    <message>
        <source>No file loaded</source>
        <translation>未加载文件</translation>
    </message>
    <message>
        <source>%1 in %2 segment(s), CRC32 %3</source>
        <translation>%1，共 %2 个段，CRC32 %3</translation>
    </message>
    <message>
        <source>%1 B</source>
        <translation>%1 B</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>CAN%1 · request %2 · response %3 · functional %4 (set on the Diagnostics page)</source>
        <translation>CAN%1 · 请求 %2 · 响应 %3 · 功能 %4（在诊断页面设置）</translation>
    </message>
    <message>
        <source>Key: seed-key DLL %1</source>
        <translation>密钥：种子密钥 DLL %1</translation>
    </message>
    <message>
        <source>Key: entered by hand when the seed arrives. To calculate it automatically, select a seed-key DLL on the Diagnostics page.</source>
        <translation>密钥：收到种子时手动输入。如需自动计算，请在诊断页面选择种子密钥 DLL。</translation>
    </message>
    <message>
        <source>The file used last time cannot be loaded. Select it again.</source>
        <translation>无法加载上次使用的文件。请重新选择。</translation>
    </message>
    <message>
        <source>Connect MZR-NVB (or the simulated CAN device) on the Hardware page first.</source>
        <translation>请先在硬件页面连接 MZR-NVB（或模拟 CAN 设备）。</translation>
    </message>
    <message>
        <source>Select Flash File</source>
        <translation>选择刷写文件</translation>
    </message>
    <message>
        <source>Flash files (*.hex *.ihex *.s19 *.s28 *.s37 *.srec *.mot *.bin);;All files (*)</source>
        <translation>刷写文件 (*.hex *.ihex *.s19 *.s28 *.s37 *.srec *.mot *.bin);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Loaded %1: %2 in %3 segment(s)</source>
        <translation>已加载 %1：%2，共 %3 个段</translation>
    </message>
    <message>
        <source>Export Flash Sequence</source>
        <translation>导出刷写流程</translation>
    </message>
    <message>
        <source>Import Flash Sequence</source>
        <translation>导入刷写流程</translation>
    </message>
    <message>
        <source>Flash sequence (*.json)</source>
        <translation>刷写流程 (*.json)</translation>
    </message>
    <message>
        <source>This is not a flash sequence file.</source>
        <translation>这不是刷写流程文件。</translation>
    </message>
    <message>
        <source>The file cannot be written.</source>
        <translation>无法写入该文件。</translation>
    </message>
    <message>
        <source>Write %1 to the ECU at request ID %2? The ECU memory will be erased and overwritten.</source>
        <translation>将 %1 写入请求 ID 为 %2 的 ECU？ECU 存储器将被擦除并覆盖。</translation>
    </message>
    <message>
        <source>Seed (level %1): %2
Enter the key calculated with the ECU supplier's tool (hex):</source>
        <translation>种子（级别 %1）：%2
请输入用 ECU 供应商工具计算出的密钥（十六进制）：</translation>
    </message>
    <message>
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message>
        <source> · %1/s · %2 s left</source>
        <translation> · %1/s · 剩余 %2 秒</translation>
    </message>
    <message>
        <source>Flashing…</source>
        <translation>正在刷写…</translation>
    </message>
    <message>
        <source>Flashing completed in %1 s</source>
        <translation>刷写完成，用时 %1 秒</translation>
    </message>
    <message>
        <source>Failed at &quot;%1&quot;: %2</source>
        <translation>在“%1”失败：%2</translation>
    </message>
    <message>
        <source> · Resume continues from the failed block.</source>
        <translation> · “继续”将从失败的块开始。</translation>
    </message>
    <message>
        <source>Cancelling after the current request…</source>
        <translation>当前请求完成后取消…</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>The ECU may stay in the programming session; reset it before normal use.</source>
        <translation>ECU 可能仍处于编程会话；正常使用前请将其复位。</translation>
    </message>
    <message>
        <source>No key was entered</source>
        <translation>未输入密钥</translation>
    </message>
    <message>
        <source>Seed-key DLL not loaded: %1</source>
        <translation>未加载种子密钥 DLL：%1</translation>
    </message>
    <message>
        <source>The addressing could not be applied to the device</source>
        <translation>无法将寻址设置应用到设备</translation>
    </message>
    <message>
        <source>The device firmware does not support these transport parameters</source>
        <translation>设备固件不支持这些传输参数</translation>
    </message>
    <message>
        <source>Continue from the block that failed, without erasing again</source>
        <translation>从失败的块继续，不再重新擦除</translation>
    </message>
    <message>
        <source>ECU flashing</source>
        <translation>ECU 刷写</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>刷写</translation>
    </message>
    <message>
        <source>Flash File</source>
        <translation>刷写文件</translation>
    </message>
    <message>
        <source>Start Flashing</source>
        <translation>开始刷写</translation>
    </message>
    <message>
        <source>Addressing</source>
        <translation>寻址</translation>
    </message>
    <message>
        <source>Security Access</source>
        <translation>安全访问</translation>
    </message>
</context>
<context>
    <name>Core::Diagnostics::FlashEngine</name>
    <message>
        <source>Extended session</source>
        <translation>扩展会话</translation>
    </message>
    <message>
        <source>Pre-programming check</source>
        <translation>编程前检查</translation>
    </message>
    <message>
        <source>Disable DTC setting</source>
        <translation>禁用 DTC 设置</translation>
    </message>
    <message>
        <source>Disable DTC setting (functional)</source>
        <translation>禁用 DTC 设置（功能寻址）</translation>
    </message>
    <message>
        <source>Disable communication</source>
        <translation>禁用通信</translation>
    </message>
    <message>
        <source>Disable communication (functional)</source>
        <translation>禁用通信（功能寻址）</translation>
    </message>
    <message>
        <source>Programming session</source>
        <translation>编程会话</translation>
    </message>
    <message>
        <source>Security access</source>
        <translation>安全访问</translation>
    </message>
    <message>
        <source>Security access level %1</source>
        <translation>安全访问级别 %1</translation>
    </message>
    <message>
        <source>  Seed %1</source>
        <translation>  种子 %1</translation>
    </message>
    <message>
        <source>  Unlocked</source>
        <translation>  已解锁</translation>
    </message>
    <message>
        <source>  Already unlocked</source>
        <translation>  已处于解锁状态</translation>
    </message>
    <message>
        <source>No way to calculate the key: select a seed-key DLL</source>
        <translation>无法计算密钥：请选择种子密钥 DLL</translation>
    </message>
    <message>
        <source>Erase memory</source>
        <translation>擦除存储器</translation>
    </message>
    <message>
        <source>Erase 0x%1, %2 bytes</source>
        <translation>擦除 0x%1，%2 字节</translation>
    </message>
    <message>
        <source>Request download</source>
        <translation>请求下载</translation>
    </message>
    <message>
        <source>Request download 0x%1, %2 bytes</source>
        <translation>请求下载 0x%1，%2 字节</translation>
    </message>
    <message>
        <source>The ECU did not give a usable block length</source>
        <translation>ECU 未给出可用的块长度</translation>
    </message>
    <message>
        <source>Transfer data</source>
        <translation>传输数据</translation>
    </message>
    <message>
        <source>  Block %1 at 0x%2 failed (%3), retrying</source>
        <translation>  位于 0x%2 的块 %1 失败（%3），正在重试</translation>
    </message>
    <message>
        <source>%1 (block at 0x%2)</source>
        <translation>%1（块位于 0x%2）</translation>
    </message>
    <message>
        <source>Resume from 0x%1</source>
        <translation>从 0x%1 继续</translation>
    </message>
    <message>
        <source>Request transfer exit</source>
        <translation>请求退出传输</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>检查</translation>
    </message>
    <message>
        <source>Check memory</source>
        <translation>检查存储器</translation>
    </message>
    <message>
        <source>Check (CRC32 %1)</source>
        <translation>检查（CRC32 %1）</translation>
    </message>
    <message>
        <source>The ECU reports the check failed (status 0x%1)</source>
        <translation>ECU 报告检查失败（状态 0x%1）</translation>
    </message>
    <message>
        <source>ECU reset</source>
        <translation>ECU 复位</translation>
    </message>
    <message>
        <source>  No reply to the reset (the ECU may already be restarting)</source>
        <translation>  复位无应答（ECU 可能已在重启）</translation>
    </message>
    <message>
        <source>Enable communication</source>
        <translation>启用通信</translation>
    </message>
    <message>
        <source>Enable DTC setting</source>
        <translation>启用 DTC 设置</translation>
    </message>
    <message>
        <source>Custom step %1</source>
        <translation>自定义步骤 %1</translation>
    </message>
    <message>
        <source>The request is not valid hex</source>
        <translation>请求不是有效的十六进制</translation>
    </message>
    <message>
        <source>  %1: negative response NRC 0x%2 (%3), continuing</source>
        <translation>  %1：否定响应 NRC 0x%2（%3），继续执行</translation>
    </message>
    <message>
        <source>Negative response NRC 0x%1 %2</source>
        <translation>否定响应 NRC 0x%1 %2</translation>
    </message>
    <message>
        <source>No response from the ECU</source>
        <translation>ECU 无响应</translation>
    </message>
    <message>
        <source>Request failed</source>
        <translation>请求失败</translation>
    </message>
    <message>
        <source>The device is not connected</source>
        <translation>设备未连接</translation>
    </message>
    <message>
        <source>The file contains no data.</source>
        <translation>文件不包含数据。</translation>
    </message>
    <message>
        <source>Stopped at &quot;%1&quot;: %2</source>
        <translation>在“%1”停止：%2</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>Done: %1 bytes written</source>
        <translation>完成：已写入 %1 字节</translation>
    </message>
</context>
<context>
    <name>FirmwareUpdateDialog</name>
    <message>
        <source>Firmware Update</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>设备：</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Current firmware:</source>
        <translation>当前固件：</translation>
    </message>
    <message>
        <source>Update package:</source>
        <translation>升级包：</translation>
    </message>
    <message>
        <source>Choose File...</source>
        <translation>选择文件...</translation>
    </message>
    <message>
        <source>Keep the device connected and do not close the software during the update. The device restarts automatically when the update finishes.</source>
        <translation>升级期间请保持设备连接，不要关闭软件。升级完成后设备会自动重启。</translation>
    </message>
    <message>
        <source>Start Update</source>
        <translation>开始升级</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>GUI::Widgets::CloudProjectsPanel</name>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Sign in with your Tarvo account to sync projects to Tarvo Cloud.</source>
        <translation>登录 Tarvo 账号，将项目同步到 Tarvo 云。</translation>
    </message>
    <message>
        <source>Sign In / Sign Up</source>
        <translation>登录 / 注册</translation>
    </message>
    <message>
        <source>Sign in to see your cloud projects.</source>
        <translation>登录后查看云端项目。</translation>
    </message>
    <message>
        <source>Unable to load cloud projects.</source>
        <translation>无法加载云端项目。</translation>
    </message>
    <message>
        <source>%1 / %2 projects  ·  %3 / %4 storage</source>
        <translation>%1 / %2 个项目  ·  %3 / %4 存储</translation>
    </message>
    <message>
        <source>Updated: %1
Revisions kept: %2</source>
        <translation>更新于：%1
保留版本数：%2</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>Pull Update</source>
        <translation>拉取更新</translation>
    </message>
    <message>
        <source>Keep My Version...</source>
        <translation>保留我的版本...</translation>
    </message>
    <message>
        <source>Rename...</source>
        <translation>重命名...</translation>
    </message>
    <message>
        <source>Delete from Cloud...</source>
        <translation>从云端删除...</translation>
    </message>
    <message>
        <source>Local Only</source>
        <translation>仅本地</translation>
    </message>
    <message>
        <source>Not Downloaded</source>
        <translation>未下载</translation>
    </message>
    <message>
        <source>In Sync</source>
        <translation>已同步</translation>
    </message>
    <message>
        <source>Local Ahead</source>
        <translation>本地较新</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>有可用更新</translation>
    </message>
    <message>
        <source>Conflict</source>
        <translation>冲突</translation>
    </message>
</context>
<context>
    <name>LogFileTexts</name>
    <message>
        <source>The file is not a BLF log file.</source>
        <translation>该文件不是 BLF 日志文件。</translation>
    </message>
    <message>
        <source>TRC file version %1 is not supported.</source>
        <translation>不支持 TRC 文件版本 %1。</translation>
    </message>
    <message numerus="yes">
        <source>The file is damaged at byte %1: %n frame(s) could be read, the frames in the damaged part are lost.</source>
        <translation>
            <numerusform>文件在第 %1 字节处损坏：已读取 %n 帧，损坏部分中的帧已丢失。</numerusform>
        </translation>
    </message>
    <message>
        <source>Damaged log file</source>
        <translation>日志文件已损坏</translation>
    </message>
</context>
</TS>
