<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ostrel</name>
    <message>
        <source>Please connect the device</source>
        <translation>Please connect the device</translation>
    </message>
    <message>
        <source>Get Device calibration data failed</source>
        <translation>Get Device calibration data failed</translation>
    </message>
    <message>
        <source>Please obtain equipment calibration data</source>
        <translation>Please obtain equipment calibration data</translation>
    </message>
    <message>
        <source>Export calibration data failed</source>
        <translation>Export calibration data failed</translation>
    </message>
    <message>
        <source>Calibration data file format error</source>
        <translation>Calibration data file format error</translation>
    </message>
    <message>
        <source>Calibration data file open failed</source>
        <translation>Calibration data file open failed</translation>
    </message>
    <message>
        <source>Please select the calibration file</source>
        <translation>Please select the calibration file</translation>
    </message>
    <message>
        <source>Calibration data import failed</source>
        <translation>Calibration data import failed</translation>
    </message>
    <message>
        <source>Calibration data reset failed</source>
        <translation>Calibration data reset failed</translation>
    </message>
    <message>
        <source>Please enter %1.</source>
        <translation>Please enter %1.</translation>
    </message>
    <message>
        <source>Not everything was written to the device:%1</source>
        <translation>Not everything was written to the device:%1</translation>
    </message>
    <message>
        <source>The board layout needs %1 bytes; the device takes %2. Boards of 64, 32, 48, 56, 24 or 40 lamps take one byte, others two.</source>
        <translation>The board layout needs %1 bytes; the device takes %2. Boards of 64, 32, 48, 56, 24 or 40 lamps take one byte, others two.</translation>
    </message>
    <message>
        <source>Touch points out of range:%1 -%2</source>
        <translation>Touch points out of range:%1 -%2</translation>
    </message>
    <message>
        <source>Touch points out of range: the device refused %1 and gave no maximum</source>
        <translation>Touch points out of range: the device refused %1 and gave no maximum</translation>
    </message>
    <message>
        <source>固件配置</source>
        <translation>Firmware Config</translation>
    </message>
    <message>
        <source>Firmware configuration</source>
        <translation>Firmware configuration</translation>
    </message>
    <message>
        <source>灯管数量超出范围</source>
        <translation>Number of lamps out of range</translation>
    </message>
    <message>
        <source>屏蔽灯数量超出范围</source>
        <translation>Number of masked lamps out of range</translation>
    </message>
    <message>
        <source>Detecting Equipment  . . .</source>
        <translation>Detecting Equipment  . . .</translation>
    </message>
    <message>
        <source>Failed to open the firmware file  . . .</source>
        <translation>Failed to open the firmware file  . . .</translation>
    </message>
    <message>
        <source>Firmware and hardware mismatch  . . .</source>
        <translation>Firmware and hardware mismatch  . . .</translation>
    </message>
    <message>
        <source>Firmware and device mismatch  . . .</source>
        <translation>Firmware and device mismatch  . . .</translation>
    </message>
    <message>
        <source>Firmware corrupt  . . .</source>
        <translation>Firmware corrupt  . . .</translation>
    </message>
    <message>
        <source>Use the new tool  . . .</source>
        <translation>Use the new tool  . . .</translation>
    </message>
    <message>
        <source>Firmware file does not exist, please re-select the firmware.</source>
        <translation>Firmware file does not exist, please re-select the firmware.</translation>
    </message>
    <message>
        <source>The device is connected, BOOTLOAD version:%1  . . .</source>
        <translation>The device is connected, BOOTLOAD version:%1  . . .</translation>
    </message>
    <message>
        <source>Matching the correct firmware  . . .</source>
        <translation>Matching the correct firmware  . . .</translation>
    </message>
    <message>
        <source>Updating data to the device  . . .</source>
        <translation>Updating data to the device  . . .</translation>
    </message>
    <message>
        <source>(retry %1 of %2)</source>
        <translation>(retry %1 of %2)</translation>
    </message>
    <message>
        <source>Devices are connected correctly, please try again.</source>
        <translation>Devices are connected correctly, please try again.</translation>
    </message>
    <message>
        <source>The firmware update is complete  . . .</source>
        <translation>The firmware update is complete  . . .</translation>
    </message>
    <message>
        <source>Lock Touch Mode</source>
        <translation>Lock Touch Mode</translation>
    </message>
    <message>
        <source>Single point mouse mode, only one point!</source>
        <translation>Single point mouse mode, only one point!</translation>
    </message>
    <message>
        <source>Single touch mode, only single touch, can not be used in XP and other single point systems!</source>
        <translation>Single touch mode, only single touch, can not be used in XP and other single point systems!</translation>
    </message>
    <message>
        <source>Multi touch mode, touch can not be used in XP and other single point systems!</source>
        <translation>Multi touch mode, touch can not be used in XP and other single point systems!</translation>
    </message>
    <message>
        <source>Automatic identification system, select the appropriate touch mode!</source>
        <translation>Automatic identification system, select the appropriate touch mode!</translation>
    </message>
    <message>
        <source>VID ERROR</source>
        <translation>VID ERROR</translation>
    </message>
    <message>
        <source>PID ERROR</source>
        <translation>PID ERROR</translation>
    </message>
    <message>
        <source>Successfully saved to device</source>
        <translation>Successfully saved to device</translation>
    </message>
    <message>
        <source>Touch settings</source>
        <translation>Touch settings</translation>
    </message>
    <message>
        <source>WRITE FAILED</source>
        <translation>WRITE FAILED</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>Forward-2</source>
        <translation>Forward-2</translation>
    </message>
    <message>
        <source>Middle</source>
        <translation>Middle</translation>
    </message>
    <message>
        <source>Behind-2</source>
        <translation>Behind-2</translation>
    </message>
    <message>
        <source>Forward-1</source>
        <translation>Forward-1</translation>
    </message>
    <message>
        <source>Behind-1</source>
        <translation>Behind-1</translation>
    </message>
    <message>
        <source>S(Baord%1-%2)-&gt;R(Board%3-%4)</source>
        <translation>S(Board%1-%2)-&gt;R(Board%3-%4)</translation>
    </message>
    <message>
        <source>Board-%1(%2 Lamp)</source>
        <translation>Board-%1(%2 Lamp)</translation>
    </message>
    <message>
        <source>Board-%1(%2-%3 Lamp)</source>
        <translation>Board-%1(%2-%3 Lamp)</translation>
    </message>
    <message>
        <source>PASS√</source>
        <translation>PASS√</translation>
    </message>
    <message>
        <source>NG×</source>
        <translation>NG×</translation>
    </message>
    <message>
        <source>X signal block error</source>
        <translation>X signal block error</translation>
    </message>
    <message>
        <source>Y signal block error</source>
        <translation>Y signal block error</translation>
    </message>
    <message>
        <source>Screen object block</source>
        <translation>Screen object block</translation>
    </message>
    <message>
        <source>通道1信号异常</source>
        <translation>Channel 1 signal abnormal</translation>
    </message>
    <message>
        <source>通道2信号异常</source>
        <translation>Channel 2 signal abnormal</translation>
    </message>
    <message>
        <source>通道3信号异常</source>
        <translation>Channel 3 signal abnormal</translation>
    </message>
    <message>
        <source>请输入一个 %1 至 %2 之间的整数。</source>
        <translation>Please enter an integer between %1 and %2.</translation>
    </message>
    <message>
        <source>left hotkey NO. and right hotkey NO. add up to %1, but the frame holds at most 50 hotkeys.</source>
        <translation>left hotkey NO. and right hotkey NO. add up to %1, but the frame holds at most 50 hotkeys.</translation>
    </message>
    <message>
        <source>Reading hotkey %1 from the frame failed (%2); %3</source>
        <translation>Reading hotkey %1 from the frame failed (%2); %3</translation>
    </message>
    <message>
        <source>nothing was saved.</source>
        <translation>nothing was saved.</translation>
    </message>
    <message>
        <source>no key was changed.</source>
        <translation>no key was changed.</translation>
    </message>
    <message>
        <source>PageDwon</source>
        <translation>PageDown</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>CheckSum</source>
        <translation>CheckSum</translation>
    </message>
    <message>
        <source>MAX Point</source>
        <translation>MAX Point</translation>
    </message>
    <message>
        <source>Board Pin</source>
        <translation>Board Pin</translation>
    </message>
    <message>
        <source>VID&amp;PID</source>
        <translation>VID&amp;PID</translation>
    </message>
    <message>
        <source>Bulid Time</source>
        <translation>Build Time</translation>
    </message>
    <message>
        <source>Factory Time</source>
        <translation>Factory Time</translation>
    </message>
    <message>
        <source>Device Information</source>
        <translation>Device Information</translation>
    </message>
    <message>
        <source>Need to download firmware program !!!</source>
        <translation>Need to download firmware program !!!</translation>
    </message>
    <message>
        <source>the frame did not give its device information</source>
        <translation>the frame did not give its device information</translation>
    </message>
    <message>
        <source>the frame did not give its X scan offsets</source>
        <translation>the frame did not give its X scan offsets</translation>
    </message>
    <message>
        <source>the frame did not give its Y scan offsets</source>
        <translation>the frame did not give its Y scan offsets</translation>
    </message>
    <message>
        <source>打开设备失败！</source>
        <translation>Failed to open the device!</translation>
    </message>
    <message>
        <source>创建文件失败！！！</source>
        <translation>Failed to create the file!!!</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>no scan data from the frame</source>
        <translation>no scan data from the frame</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>touch-point extraction is not built yet: no touches are located</source>
        <translation>touch-point extraction is not built yet: no touches are located</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Please use it in the horizontal screen mode</source>
        <translation>Please use it in the horizontal screen mode</translation>
    </message>
    <message>
        <source>2点</source>
        <translation>2 Points</translation>
    </message>
    <message>
        <source>9点</source>
        <translation>9 Points</translation>
    </message>
    <message>
        <source>微调</source>
        <translation>Fine-tune</translation>
    </message>
    <message>
        <source>获取校准数据</source>
        <translation>Read Cal Data</translation>
    </message>
    <message>
        <source>导出到文件</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>导入到设备</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>Equipment Calibration</source>
        <translation>Equipment Calibration</translation>
    </message>
    <message>
        <source>FeedBack</source>
        <translation>FeedBack</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Export calibration data</source>
        <translation>Export calibration data</translation>
    </message>
    <message>
        <source>Touch (*.cdat)</source>
        <translation>Touch (*.cdat)</translation>
    </message>
    <message>
        <source>Ostrel (*.cdat)</source>
        <translation>Ostrel (*.cdat)</translation>
    </message>
    <message>
        <source>Eqpt Cal Data</source>
        <translation>Eqpt Cal Data</translation>
    </message>
    <message>
        <source>File Cal Data</source>
        <translation>File Cal Data</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Save the calibration data?</source>
        <translation>Save the calibration data?</translation>
    </message>
    <message>
        <source>UP</source>
        <translation>UP</translation>
    </message>
    <message>
        <source>DOWN</source>
        <translation>DOWN</translation>
    </message>
    <message>
        <source>LEFT</source>
        <translation>LEFT</translation>
    </message>
    <message>
        <source>RIGHT</source>
        <translation>RIGHT</translation>
    </message>
    <message>
        <source>保存到设备</source>
        <translation>Save to Device</translation>
    </message>
    <message>
        <source>STEP:</source>
        <translation>STEP:</translation>
    </message>
    <message>
        <source>固件更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>设备校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>功能设置</source>
        <translation>Touch Settings</translation>
    </message>
    <message>
        <source>热键设置</source>
        <translation>Hotkey Setup</translation>
    </message>
    <message>
        <source>算法模拟</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>Mouse</source>
        <translation>Mouse</translation>
    </message>
    <message>
        <source>Touch</source>
        <translation>Touch</translation>
    </message>
    <message>
        <source>Muli-Touch</source>
        <translation>Multi-Touch</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
    <message>
        <source>43 Byte</source>
        <translation>43 Byte</translation>
    </message>
    <message>
        <source>67 Byte</source>
        <translation>67 Byte</translation>
    </message>
    <message>
        <source>Rotation settings</source>
        <translation>Rotation settings</translation>
    </message>
    <message>
        <source>Touch Mode</source>
        <translation>Touch Mode</translation>
    </message>
    <message>
        <source>UART Mode</source>
        <translation>UART Mode</translation>
    </message>
    <message>
        <source>Touch Wth</source>
        <translation>Touch Wth</translation>
    </message>
    <message>
        <source>Reverse</source>
        <translation>Reverse</translation>
    </message>
    <message>
        <source>(Lamp upward please select)</source>
        <translation>(Lamp upward please select)</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>UART Wth</source>
        <translation>UART Wth</translation>
    </message>
    <message>
        <source>USB Wth</source>
        <translation>USB Wth</translation>
    </message>
    <message>
        <source>更新VID</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Config file</source>
        <translation>Config file</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>T points</source>
        <translation>T points</translation>
    </message>
    <message>
        <source>Cor Wth</source>
        <translation>Cor Wth</translation>
    </message>
    <message>
        <source>Cut led</source>
        <translation>Cut led</translation>
    </message>
    <message>
        <source>Magn..ion</source>
        <translation>Magnification</translation>
    </message>
    <message>
        <source>Cal data</source>
        <translation>Cal data</translation>
    </message>
    <message>
        <source>X start</source>
        <translation>X start</translation>
    </message>
    <message>
        <source>Y start</source>
        <translation>Y start</translation>
    </message>
    <message>
        <source>X end</source>
        <translation>X end</translation>
    </message>
    <message>
        <source>Y end</source>
        <translation>Y end</translation>
    </message>
    <message>
        <source>FirmCfg</source>
        <translation>FirmCfg</translation>
    </message>
    <message>
        <source>FirmCfg (*.ini)</source>
        <translation>FirmCfg (*.ini)</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>自动跳转</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>update firmware</source>
        <translation>update firmware</translation>
    </message>
    <message>
        <source>test mainboard</source>
        <translation>test mainboard</translation>
    </message>
    <message>
        <source>Select the firmware file</source>
        <translation>Select the firmware file</translation>
    </message>
    <message>
        <source>FirmWare (*.bin)</source>
        <translation>FirmWare (*.bin)</translation>
    </message>
    <message>
        <source>Select Firmware</source>
        <translation>Select Firmware</translation>
    </message>
    <message>
        <source>画图</source>
        <translation>Draw</translation>
    </message>
    <message>
        <source>初始化</source>
        <translation>InitPower</translation>
    </message>
    <message>
        <source>检测</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>RED</source>
        <translation>RED</translation>
    </message>
    <message>
        <source>GREEN</source>
        <translation>GREEN</translation>
    </message>
    <message>
        <source>YELLOW</source>
        <translation>YELLOW</translation>
    </message>
    <message>
        <source>BLUE</source>
        <translation>BLUE</translation>
    </message>
    <message>
        <source>画笔设置</source>
        <translation>Pen Settings</translation>
    </message>
    <message>
        <source>TouchEN</source>
        <translation>TouchEN</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>Fluctuation</source>
        <translation>Fluctuation</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>ShowAll</source>
        <translation>ShowAll</translation>
    </message>
    <message>
        <source>LED_ON</source>
        <translation>LED_ON</translation>
    </message>
    <message>
        <source>AutoTest</source>
        <translation>AutoTest</translation>
    </message>
    <message>
        <source>Scan Direction</source>
        <translation>Scan Direction</translation>
    </message>
    <message>
        <source>Scan Samples</source>
        <translation>Scan Samples</translation>
    </message>
    <message>
        <source>Double-click or press Esc to exit</source>
        <translation>Double-click or press Esc to exit</translation>
    </message>
    <message>
        <source>Screen resolution is too low to start testing</source>
        <translation>Screen resolution is too low to start testing</translation>
    </message>
    <message>
        <source>[tips]</source>
        <translation>[tips]</translation>
    </message>
    <message>
        <source>1.click InitPower to refresh</source>
        <translation>1.click InitPower to refresh</translation>
    </message>
    <message>
        <source>2.draws a circle around (diameter 10mm)</source>
        <translation>2.draws a circle around (diameter 10mm)</translation>
    </message>
    <message>
        <source>3.shows [PASS] detects through</source>
        <translation>3.shows [PASS] detects through</translation>
    </message>
    <message>
        <source>4.display [NG] detection does not pass</source>
        <translation>4.display [NG] detection does not pass</translation>
    </message>
    <message>
        <source>5.the lower left corner is USB</source>
        <translation>5.the lower left corner is USB</translation>
    </message>
    <message>
        <source>No answer from the frame</source>
        <translation>No answer from the frame</translation>
    </message>
    <message>
        <source>NO.</source>
        <translation>NO.</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Select Key Code</source>
        <translation>Select Key Code</translation>
    </message>
    <message>
        <source>HotKey Config</source>
        <translation>HotKey Config</translation>
    </message>
    <message>
        <source>HotKey</source>
        <translation>HotKey</translation>
    </message>
    <message>
        <source>定位</source>
        <translation>Locate</translation>
    </message>
    <message>
        <source>获取快捷键信息</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>配置热键</source>
        <translation>Set Keys</translation>
    </message>
    <message>
        <source>left hotkey NO.</source>
        <translation>left hotkey NO.</translation>
    </message>
    <message>
        <source>right hotkey NO.</source>
        <translation>right hotkey NO.</translation>
    </message>
    <message>
        <source>hotkey interval(mm)</source>
        <translation>hotkey interval(mm)</translation>
    </message>
    <message>
        <source>lock hotkey</source>
        <translation>lock hotkey</translation>
    </message>
    <message>
        <source>HotKey (*.ini)</source>
        <translation>HotKey (*.ini)</translation>
    </message>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>柱形图</source>
        <translation>Bar Chart</translation>
    </message>
    <message>
        <source>笔盒测试</source>
        <translation>Pen Box Test</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Hotkeys</translation>
    </message>
    <message>
        <source>高级功能</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>重新检测</source>
        <translation>Detect Again</translation>
    </message>
    <message>
        <source>硬件检测</source>
        <translation>Hardware Check</translation>
    </message>
    <message>
        <source>关于 Brenvik</source>
        <translation>About Brenvik</translation>
    </message>
    <message>
        <source>Brenvik
Touch Frame Test Tool</source>
        <translation>Brenvik
Touch Frame Test Tool</translation>
    </message>
    <message>
        <source>Device connected</source>
        <translation>Device connected</translation>
    </message>
    <message>
        <source>No device</source>
        <translation>No device</translation>
    </message>
    <message>
        <source>校准数据</source>
        <translation>Calibration Data</translation>
    </message>
    <message>
        <source>Touch frame service and test tool</source>
        <translation>Touch frame service and test tool</translation>
    </message>
    <message>
        <source>Copyright (C) Brenvik</source>
        <translation>Copyright (C) Brenvik</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>Virtual frame</source>
        <translation>Virtual frame</translation>
    </message>
    <message>
        <source>Unplug</source>
        <translation>Unplug</translation>
    </message>
    <message>
        <source>Plug in</source>
        <translation>Plug in</translation>
    </message>
    <message>
        <source>Restart into boot loader</source>
        <translation>Restart into boot loader</translation>
    </message>
    <message>
        <source>Next board (boot loader)</source>
        <translation>Next board (boot loader)</translation>
    </message>
    <message>
        <source>Production line</source>
        <translation>Production line</translation>
    </message>
    <message>
        <source>Use profile</source>
        <translation>Use profile</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>sender</source>
        <translation>sender</translation>
    </message>
    <message>
        <source>receiver</source>
        <translation>receiver</translation>
    </message>
    <message>
        <source>Kill lamps</source>
        <translation>Kill lamps</translation>
    </message>
    <message>
        <source>Restore lamps</source>
        <translation>Restore lamps</translation>
    </message>
    <message>
        <source>Lamps (0-based)</source>
        <translation>Lamps (0-based)</translation>
    </message>
    <message>
        <source>none</source>
        <translation>none</translation>
    </message>
    <message>
        <source>channel 1</source>
        <translation>channel 1</translation>
    </message>
    <message>
        <source>channel 2</source>
        <translation>channel 2</translation>
    </message>
    <message>
        <source>channel 3</source>
        <translation>channel 3</translation>
    </message>
    <message>
        <source>X blocked</source>
        <translation>X blocked</translation>
    </message>
    <message>
        <source>Y blocked</source>
        <translation>Y blocked</translation>
    </message>
    <message>
        <source>Fault</source>
        <translation>Fault</translation>
    </message>
    <message>
        <source>Pen box slots</source>
        <translation>Pen box slots</translation>
    </message>
    <message>
        <source>Finger (press and drag below)</source>
        <translation>Finger (press and drag below)</translation>
    </message>
    <message>
        <source>%1 (board %2)</source>
        <translation>%1 (board %2)</translation>
    </message>
    <message>
        <source>Profile %1: unplugged</source>
        <translation>Profile %1: unplugged</translation>
    </message>
    <message>
        <source>Profile %1: %2 on the bus</source>
        <translation>Profile %1: %2 on the bus</translation>
    </message>
    <message>
        <source>boot loader</source>
        <translation>boot loader</translation>
    </message>
    <message>
        <source>application</source>
        <translation>application</translation>
    </message>
    <message>
        <source>Recorded scan data (*.dat);;All files (*)</source>
        <translation>Recorded scan data (*.dat);;All files (*)</translation>
    </message>
    <message>
        <source>数据类型</source>
        <translation>Data Source</translation>
    </message>
    <message>
        <source>设备数据</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>文件数据</source>
        <translation>File</translation>
    </message>
    <message>
        <source>数据显示</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>文件数据设置</source>
        <translation>File Playback</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>向前</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>后退</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Record the frame&apos;s scan data</source>
        <translation>Record the frame&apos;s scan data</translation>
    </message>
    <message>
        <source>Replay recorded scan data</source>
        <translation>Replay recorded scan data</translation>
    </message>
    <message>
        <source>当前帧：%1 - %2</source>
        <translation>Current frame: %1 - %2</translation>
    </message>
    <message>
        <source>%1 packet</source>
        <translation>%1 packet</translation>
    </message>
    <message>
        <source>%1 packets</source>
        <translation>%1 packets</translation>
    </message>
    <message>
        <source>Capture: off</source>
        <translation>Capture: off</translation>
    </message>
    <message>
        <source>Capturing into %1: %2</source>
        <translation>Capturing into %1: %2</translation>
    </message>
    <message>
        <source>Captured %1 into %2</source>
        <translation>Captured %1 into %2</translation>
    </message>
    <message>
        <source>Cannot capture: %1</source>
        <translation>Cannot capture: %1</translation>
    </message>
    <message>
        <source>Capture: %1</source>
        <translation>Capture: %1</translation>
    </message>
    <message>
        <source>%1, cut off after packet %2</source>
        <translation>%1, cut off after packet %2</translation>
    </message>
    <message>
        <source>Packet %1 of %2, request %3 of %4</source>
        <translation>Packet %1 of %2, request %3 of %4</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Playing</translation>
    </message>
    <message>
        <source>Playing: the frame is off the bus</source>
        <translation>Playing: the frame is off the bus</translation>
    </message>
    <message>
        <source>Waiting for the tool&apos;s next request</source>
        <translation>Waiting for the tool&apos;s next request</translation>
    </message>
    <message>
        <source>Waiting: the frame is off the bus</source>
        <translation>Waiting: the frame is off the bus</translation>
    </message>
    <message>
        <source>Finished: every request was made</source>
        <translation>Finished: every request was made</translation>
    </message>
    <message>
        <source>Calibration stopped: correction not taken, frame restored</source>
        <translation>Calibration stopped: correction not taken, frame restored</translation>
    </message>
    <message>
        <source>Calibration data save failed</source>
        <translation>Calibration data save failed</translation>
    </message>
    <message>
        <source>Production station</source>
        <translation>Production station</translation>
    </message>
    <message>
        <source>No records: %1</source>
        <translation>No records: %1</translation>
    </message>
    <message>
        <source>Boards %1    Passed %2    Failed %3    %4 boards per hour</source>
        <translation>Boards %1    Passed %2    Failed %3    %4 boards per hour</translation>
    </message>
    <message>
        <source>Last: board %1  %2</source>
        <translation>Last: board %1  %2</translation>
    </message>
    <message>
        <source>Last: no board yet</source>
        <translation>Last: no board yet</translation>
    </message>
    <message>
        <source>Records: %1</source>
        <translation>Records: %1</translation>
    </message>
    <message>
        <source>Capture the frame&apos;s traffic</source>
        <translation>Capture the frame&apos;s traffic</translation>
    </message>
    <message>
        <source>Captures (*.pcap)</source>
        <translation>Captures (*.pcap)</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>Replayed frame</source>
        <translation>Replayed frame</translation>
    </message>
    <message>
        <source>Nothing exported.</source>
        <translation>Nothing exported.</translation>
    </message>
    <message>
        <source>The frame did not answer the configuration query (%1). A frame in its boot loader has no configuration: update its firmware first.</source>
        <translation>The frame did not answer the configuration query (%1). A frame in its boot loader has no configuration: update its firmware first.</translation>
    </message>
    <message>
        <source>This frame has no firmware configuration to show or change.</source>
        <translation>This frame has no firmware configuration to show or change.</translation>
    </message>
    <message>
        <source>Automatic mode: press 开始 to wait for boards.</source>
        <translation>Automatic mode: press Start to wait for boards.</translation>
    </message>
    <message>
        <source>Not everything could be read from the device:</source>
        <translation>Not everything could be read from the device:</translation>
    </message>
    <message>
        <source>Loading the file stopped at %1 (%2); the frame may hold part of it.</source>
        <translation>Loading the file stopped at %1 (%2); the frame may hold part of it.</translation>
    </message>
    <message>
        <source>The frame was unplugged. Plug it in again to place the hotkeys, or press 退出.</source>
        <translation>The frame was unplugged. Plug it in again to place the hotkeys, or press Exit.</translation>
    </message>
    <message>
        <source>The frame is back: touch the ends again, from the first one.</source>
        <translation>The frame is back: touch the ends again, from the first one.</translation>
    </message>
    <message>
        <source>Writing hotkey %1 to the frame failed (%2). Press 重置 to place the hotkeys again, or 退出.</source>
        <translation>Writing hotkey %1 to the frame failed (%2). Press Reset to place the hotkeys again, or Exit.</translation>
    </message>
    <message>
        <source>The frame that was plugged in again does not answer (%1); the hotkeys were not placed.</source>
        <translation>The frame that was plugged in again does not answer (%1); the hotkeys were not placed.</translation>
    </message>
</context>
</TS>
