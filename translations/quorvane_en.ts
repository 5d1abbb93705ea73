<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AccountScreen</name>
    <message>
        <source>已同步最新账户与分流策略</source>
        <translation>Account and routing synced</translation>
    </message>
    <message>
        <source>已下线该设备</source>
        <translation>Device signed out</translation>
    </message>
    <message>
        <source>我的账号</source>
        <translation>My account</translation>
    </message>
    <message>
        <source>预览 TV 遥控器界面</source>
        <translation>Preview TV remote layout</translation>
    </message>
    <message>
        <source>正在同步…</source>
        <translation>Syncing…</translation>
    </message>
    <message>
        <source>同步额度</source>
        <translation>Sync quota</translation>
    </message>
    <message>
        <source>同步最新额度</source>
        <translation>Sync latest quota</translation>
    </message>
    <message>
        <source>已用流量</source>
        <translation>Data used</translation>
    </message>
    <message>
        <source> GB</source>
        <translation> GB</translation>
    </message>
    <message>
        <source>剩余 %1 GB</source>
        <translation>%1 GB left</translation>
    </message>
    <message>
        <source>还剩 %1 GB</source>
        <translation>%1 GB remaining</translation>
    </message>
    <message>
        <source>套餐总额度</source>
        <translation>Plan quota</translation>
    </message>
    <message>
        <source>套餐总流量</source>
        <translation>Plan data</translation>
    </message>
    <message>
        <source>在线设备</source>
        <translation>Devices online</translation>
    </message>
    <message>
        <source>已登录设备</source>
        <translation>Signed-in devices</translation>
    </message>
    <message>
        <source> 台</source>
        <translation> devices</translation>
    </message>
    <message>
        <source>支持多端同时在线</source>
        <translation>Several devices at once</translation>
    </message>
    <message>
        <source>支持电脑、手机与电视同时在线</source>
        <translation>Computers, phones and TVs at once</translation>
    </message>
    <message>
        <source>有效期至</source>
        <translation>Valid until</translation>
    </message>
    <message>
        <source>到期时间</source>
        <translation>Expires</translation>
    </message>
    <message>
        <source>客户端版本与自动更新</source>
        <translation>Version and automatic updates</translation>
    </message>
    <message>
        <source>自动检测更新</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>已开启后台自动更新检测</source>
        <translation>Automatic update checks on</translation>
    </message>
    <message>
        <source>已关闭后台自动更新检测</source>
        <translation>Automatic update checks off</translation>
    </message>
    <message>
        <source>检测中...</source>
        <translation>Checking...</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>正在升级...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>一键升级至 v%1</source>
        <translation>Update to v%1</translation>
    </message>
    <message>
        <source>升级进度</source>
        <translation>Update progress</translation>
    </message>
    <message>
        <source>近 14 天每日流量（GB）</source>
        <translation>Daily data, last 14 days (GB)</translation>
    </message>
    <message>
        <source> 峰值 · </source>
        <translation> peak · </translation>
    </message>
    <message>
        <source>本机在线</source>
        <translation>This device</translation>
    </message>
    <message>
        <source>确认退出</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>退出设备</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>退出设备 %1</source>
        <translation>Sign out %1</translation>
    </message>
    <message>
        <source>运行日志</source>
        <translation>Logs</translation>
    </message>
</context>
<context>
    <name>AddRuleDialog</name>
    <message>
        <source>域名后缀 (DOMAIN-SUFFIX)</source>
        <translation>Domain suffix (DOMAIN-SUFFIX)</translation>
    </message>
    <message>
        <source>域名关键字 (DOMAIN-KEYWORD)</source>
        <translation>Domain keyword (DOMAIN-KEYWORD)</translation>
    </message>
    <message>
        <source>完整域名 (DOMAIN)</source>
        <translation>Full domain (DOMAIN)</translation>
    </message>
    <message>
        <source>IP 网段 (IP-CIDR)</source>
        <translation>IP range (IP-CIDR)</translation>
    </message>
    <message>
        <source>目标端口 (PORT)</source>
        <translation>Destination port (PORT)</translation>
    </message>
    <message>
        <source>走代理 / 桥接出口</source>
        <translation>Proxy / bridge exit</translation>
    </message>
    <message>
        <source>走本地直连</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>直接拦截阻断</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>新增自定义分流规则</source>
        <translation>New custom routing rule</translation>
    </message>
    <message>
        <source>匹配类型</source>
        <translation>Match type</translation>
    </message>
    <message>
        <source>匹配内容（如 %1 或 10.20.0.0/16）</source>
        <translation>Match (e.g. %1 or 10.20.0.0/16)</translation>
    </message>
    <message>
        <source>匹配内容</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>流量去向</source>
        <translation>Traffic goes to</translation>
    </message>
    <message>
        <source>备注（选填）</source>
        <translation>Note (optional)</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存规则</source>
        <translation>Save rule</translation>
    </message>
</context>
<context>
    <name>BigButton</name>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>握手探活...</source>
        <translation>Handshaking...</translation>
    </message>
    <message>
        <source>正在握手...</source>
        <translation>Handshaking...</translation>
    </message>
    <message>
        <source>一键连接</source>
        <translation>Connect</translation>
    </message>
</context>
<context>
    <name>BridgeScreen</name>
    <message>
        <source>端口号需在 1024–65535 之间</source>
        <translation>The port must be between 1024 and 65535</translation>
    </message>
    <message>
        <source>代理端口已更新为 %1</source>
        <translation>Proxy port changed to %1</translation>
    </message>
    <message>
        <source>桥接与局域网共享</source>
        <translation>Bridge and LAN sharing</translation>
    </message>
    <message>
        <source>用一条高速专线中转另一条纯净出口，或把加密网络共享给同一 Wi-Fi 设备</source>
        <translation>Relay a clean exit line through a fast line, or share the encrypted network with devices on your Wi-Fi</translation>
    </message>
    <message>
        <source>线路桥接（中转 → 出口）</source>
        <translation>Line bridge (relay → exit)</translation>
    </message>
    <message>
        <source>把美国住宅专线或企业 OpenVPN 证书挂在低延迟高速中转后方，兼顾速度与纯净出口。</source>
        <translation>Put a US residential line or a company OpenVPN profile behind a fast low-latency relay: speed and a clean exit together.</translation>
    </message>
    <message>
        <source>已开启线路桥接</source>
        <translation>Line bridge on</translation>
    </message>
    <message>
        <source>已切换为单线直连模式</source>
        <translation>Switched to a single direct line</translation>
    </message>
    <message>
        <source>第一步：选择中转加速节点</source>
        <translation>Step 1: choose the relay</translation>
    </message>
    <message>
        <source>加密隧道二次桥接至</source>
        <translation>Bridged through the encrypted tunnel to</translation>
    </message>
    <message>
        <source>第二步：选择最终出口（住宅 IP 或 OpenVPN 内网）</source>
        <translation>Step 2: choose the exit (residential IP or OpenVPN network)</translation>
    </message>
    <message>
        <source>正在验证桥接…</source>
        <translation>Verifying bridge…</translation>
    </message>
    <message>
        <source>保存并立即验证桥接</source>
        <translation>Save and verify bridge</translation>
    </message>
    <message>
        <source>共享给同局域网其他设备</source>
        <translation>Share with other LAN devices</translation>
    </message>
    <message>
        <source>让同一 Wi-Fi 下的客厅电视、手机或游戏机直接复用当前加密链路。</source>
        <translation>Let the TV, phones or game consoles on the same Wi-Fi use this encrypted connection.</translation>
    </message>
    <message>
        <source>允许局域网设备接入</source>
        <translation>Allow LAN devices</translation>
    </message>
    <message>
        <source>监听地址 </source>
        <translation>Listen address </translation>
    </message>
    <message>
        <source>监听地址 %1</source>
        <translation>Listen address %1</translation>
    </message>
    <message>
        <source>已开启局域网共享</source>
        <translation>LAN sharing on</translation>
    </message>
    <message>
        <source>已关闭局域网共享</source>
        <translation>LAN sharing off</translation>
    </message>
    <message>
        <source>在其他设备上填写代理：%1:%2</source>
        <translation>On other devices, set the proxy to %1:%2</translation>
    </message>
    <message>
        <source>本机局域网 IP</source>
        <translation>this Mac&apos;s LAN IP</translation>
    </message>
    <message>
        <source>同一网络中的每台设备都可以使用这条线路</source>
        <translation>Every device on this network can use this line</translation>
    </message>
    <message>
        <source>免安装客户端（旁路网关）</source>
        <translation>No app needed (side gateway)</translation>
    </message>
    <message>
        <source>电视或主机把 HTTP/SOCKS 代理指向本机 IP 即可使用</source>
        <translation>Point the TV&apos;s or console&apos;s HTTP/SOCKS proxy at this Mac&apos;s IP</translation>
    </message>
    <message>
        <source>已开启网关共享标记</source>
        <translation>Gateway sharing on</translation>
    </message>
    <message>
        <source>已关闭网关共享标记</source>
        <translation>Gateway sharing off</translation>
    </message>
    <message>
        <source>本地与局域网代理端口</source>
        <translation>Local and LAN proxy port</translation>
    </message>
    <message>
        <source>应用端口</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>ConnectLineTable</name>
    <message>
        <source>可用专线 (%1)</source>
        <translation>Lines (%1)</translation>
    </message>
    <message>
        <source>全部与测速 →</source>
        <translation>All and speed test →</translation>
    </message>
    <message>
        <source>当前出口</source>
        <translation>Current exit</translation>
    </message>
    <message>
        <source>中转加速</source>
        <translation>Relay</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>使用中</source>
        <translation>In use</translation>
    </message>
</context>
<context>
    <name>ConnectScreen</name>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导入线路 / 证书</source>
        <translation>Import line / profile</translation>
    </message>
</context>
<context>
    <name>ConnectScreenState</name>
    <message>
        <source>已连接 · 桥接后台持续保活中</source>
        <translation>Connected · bridge kept alive</translation>
    </message>
    <message>
        <source>已连接 · 后台持续保活中</source>
        <translation>Connected · kept alive</translation>
    </message>
    <message>
        <source>已连接 · 双跳桥接加速中</source>
        <translation>Connected · two-hop bridge</translation>
    </message>
    <message>
        <source>已连接 · 专线保护中</source>
        <translation>Connected · protected</translation>
    </message>
    <message>
        <source>正在握手探活...</source>
        <translation>Handshaking...</translation>
    </message>
    <message>
        <source>未连接 · 点击即可接管网络</source>
        <translation>Not connected · click to connect</translation>
    </message>
    <message>
        <source>全局模式：所有国内外网页与应用流量均经加密出口转发（局域网除外）</source>
        <translation>Global mode: all web and app traffic goes through the encrypted exit (except the LAN)</translation>
    </message>
    <message>
        <source>规则模式：国内网站与局域网直连满速，海外、流媒体与 AI 自动走加密出口</source>
        <translation>Rule mode: Chinese sites and LAN direct; overseas, streaming, AI via encrypted exit</translation>
    </message>
    <message>
        <source>已切换为全局模式（全流量走代理）</source>
        <translation>Switched to global mode (all traffic proxied)</translation>
    </message>
    <message>
        <source>已切换为规则模式（8 组精细分流）</source>
        <translation>Switched to rule mode (8 routing groups)</translation>
    </message>
    <message>
        <source>已连接至 %2（%1ms）</source>
        <translation>Connected to %2 (%1 ms)</translation>
    </message>
    <message>
        <source>已连接至 %1</source>
        <translation>Connected to %1</translation>
    </message>
</context>
<context>
    <name>ConnectSideRail</name>
    <message>
        <source>OpenVPN 证书</source>
        <translation>OpenVPN profile</translation>
    </message>
    <message>
        <source>+ 导入 .ovpn</source>
        <translation>+ Import .ovpn</translation>
    </message>
    <message>
        <source>暂未导入企业 .ovpn 证书</source>
        <translation>No company .ovpn profile yet</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>共享给同 Wi-Fi 设备</source>
        <translation>Share with Wi-Fi devices</translation>
    </message>
    <message>
        <source>已开启局域网共享</source>
        <translation>LAN sharing on</translation>
    </message>
    <message>
        <source>已关闭局域网共享</source>
        <translation>LAN sharing off</translation>
    </message>
    <message>
        <source>同 Wi-Fi 设备代理 </source>
        <translation>Wi-Fi devices proxy </translation>
    </message>
    <message>
        <source>本机系统代理 </source>
        <translation>System proxy </translation>
    </message>
    <message>
        <source>后台持续保活</source>
        <translation>Keep alive in background</translation>
    </message>
    <message>
        <source>已开启后台持续保活（关窗驻留 + 20 秒断线秒连）</source>
        <translation>Keep-alive on (stays running when closed, reconnects within 20 s)</translation>
    </message>
    <message>
        <source>已关闭后台自动巡检</source>
        <translation>Background checks off</translation>
    </message>
    <message>
        <source>已暂停后台自动重连巡检</source>
        <translation>Automatic reconnect checks paused</translation>
    </message>
    <message>
        <source>关闭窗口不退出，每 20 秒巡检断线自动重连</source>
        <translation>Keeps running when the window closes; checks every 20 s and reconnects</translation>
    </message>
    <message>
        <source>关窗驻留后台 · 已巡检 %1 次 · 自愈 %2 次</source>
        <translation>Running in background · %1 checks · %2 recoveries</translation>
    </message>
    <message>
        <source>关窗驻留后台 · 已巡检 %1 次</source>
        <translation>Running in background · %1 checks</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>收起到状态栏</source>
        <translation>Hide to menu bar</translation>
    </message>
    <message>
        <source>版本 v%1</source>
        <translation>Version v%1</translation>
    </message>
    <message>
        <source>升级 v%1 →</source>
        <translation>Update v%1 →</translation>
    </message>
    <message>
        <source>检测中...</source>
        <translation>Checking...</translation>
    </message>
    <message>
        <source>检查自动更新</source>
        <translation>Check for updates</translation>
    </message>
</context>
<context>
    <name>ConnectionsScreen</name>
    <message>
        <source>直连</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>拦截</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>代理</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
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
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>已断开全部连接</source>
        <translation>All connections closed</translation>
    </message>
    <message>
        <source>连接详情</source>
        <translation>Connections</translation>
    </message>
    <message>
        <source>全部断开</source>
        <translation>Close all</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>筛选主机、规则或链路</source>
        <translation>Filter by host, rule or chain</translation>
    </message>
    <message>
        <source>共 %1 条连接</source>
        <translation>%1 connections</translation>
    </message>
    <message>
        <source>显示 %1 / %2 条连接</source>
        <translation>Showing %1 of %2 connections</translation>
    </message>
    <message>
        <source>目标</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>链路</source>
        <translation>Chain</translation>
    </message>
    <message>
        <source>匹配规则</source>
        <translation>Matched rule</translation>
    </message>
    <message>
        <source>本地判断</source>
        <translation>Our rules</translation>
    </message>
    <message>
        <source>上传 / 下载</source>
        <translation>Up / Down</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>不一致：核心%1，本地%2</source>
        <translation>Differs: core %1, ours %2</translation>
    </message>
    <message>
        <source>↑ %1 / ↓ %2</source>
        <translation>↑ %1 / ↓ %2</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>断开 %1</source>
        <translation>Close %1</translation>
    </message>
    <message>
        <source>%2 · 本地判断：%1</source>
        <translation>%2 · Our rules: %1</translation>
    </message>
    <message>
        <source>未连接，没有经过隧道的连接</source>
        <translation>Not connected: nothing goes through the tunnel</translation>
    </message>
    <message>
        <source>没有匹配的连接</source>
        <translation>No matching connections</translation>
    </message>
    <message>
        <source>暂无活动连接</source>
        <translation>No open connections</translation>
    </message>
</context>
<context>
    <name>Format</name>
    <message>
        <source>本地直连</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>拦截广告</source>
        <translation>Block ads</translation>
    </message>
    <message>
        <source>走代理专线</source>
        <translation>Proxy line</translation>
    </message>
    <message>
        <source>直接拦截</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>走代理出口</source>
        <translation>Proxy exit</translation>
    </message>
    <message>
        <source>走代理 / 桥接出口</source>
        <translation>Proxy / bridge exit</translation>
    </message>
</context>
<context>
    <name>HeroNarrow</name>
    <message>
        <source>起点</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>本机 + 局域网共享</source>
        <translation>This Mac + LAN</translation>
    </message>
    <message>
        <source>本机系统隧道</source>
        <translation>System tunnel</translation>
    </message>
    <message>
        <source>全局模式</source>
        <translation>Global mode</translation>
    </message>
    <message>
        <source>规则模式 (%1 组)</source>
        <translation>Rule mode (%1 groups)</translation>
    </message>
    <message>
        <source>中转</source>
        <translation>Relay</translation>
    </message>
    <message>
        <source>出口</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>下行</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>上行</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>连接详情 →</source>
        <translation>Connections →</translation>
    </message>
</context>
<context>
    <name>HeroWide</name>
    <message>
        <source>实时下行</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>实时上行</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>分流规则 →</source>
        <translation>Routing rules →</translation>
    </message>
    <message>
        <source>调整桥接 →</source>
        <translation>Bridge settings →</translation>
    </message>
    <message>
        <source>连接详情 →</source>
        <translation>Connections →</translation>
    </message>
</context>
<context>
    <name>LinesScreen</name>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>AnyTLS</source>
        <translation>AnyTLS</translation>
    </message>
    <message>
        <source>Hysteria2 / TUIC</source>
        <translation>Hysteria2 / TUIC</translation>
    </message>
    <message>
        <source>VLESS / Trojan</source>
        <translation>VLESS / Trojan</translation>
    </message>
    <message>
        <source>OpenVPN 证书</source>
        <translation>OpenVPN</translation>
    </message>
    <message>
        <source>全部节点 TCP 测速已更新</source>
        <translation>TCP speed test of all servers updated</translation>
    </message>
    <message>
        <source>已连接至 %2（%1ms）</source>
        <translation>Connected to %2 (%1 ms)</translation>
    </message>
    <message>
        <source>全部线路</source>
        <translation>All lines</translation>
    </message>
    <message>
        <source>搜索名称或地区...</source>
        <translation>Search name or region...</translation>
    </message>
    <message>
        <source>测速</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导入线路 / 证书</source>
        <translation>Import line / profile</translation>
    </message>
    <message>
        <source>未校验证书</source>
        <translation>Unverified certificate</translation>
    </message>
    <message>
        <source>当前使用</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>暂未导入企业 OpenVPN (.ovpn) 证书，点击右上角即可导入</source>
        <translation>No company OpenVPN (.ovpn) profile yet; import one at the top right</translation>
    </message>
    <message>
        <source>未找到匹配的线路</source>
        <translation>No matching lines</translation>
    </message>
    <message>
        <source>测速中 %1/%2</source>
        <translation>Testing %1/%2</translation>
    </message>
    <message>
        <source>真实延迟</source>
        <translation>Real latency</translation>
    </message>
    <message>
        <source>测真实延迟</source>
        <translation>Test real latency</translation>
    </message>
    <message>
        <source>真实延迟测速中，已完成 %1/%2</source>
        <translation>Testing real latency, %1 of %2 done</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>取消真实延迟测速</source>
        <translation>Cancel the real-latency test</translation>
    </message>
</context>
<context>
    <name>LogScreen</name>
    <message>
        <source>诊断信息已复制，可粘贴给客服</source>
        <translation>Diagnostics copied; paste them to support</translation>
    </message>
    <message>
        <source>运行日志</source>
        <translation>Logs</translation>
    </message>
    <message>
        <source>复制诊断信息</source>
        <translation>Copy diagnostics</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>日志级别</source>
        <translation>Log level</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warnings</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>搜索日志内容</source>
        <translation>Search the log</translation>
    </message>
    <message>
        <source>显示 %1 行（内存中保留最近 2000 行） · 日志文件：%2</source>
        <translation>Showing %1 lines (the latest 2,000 are kept in memory) · Log file: %2</translation>
    </message>
    <message>
        <source>日志行</source>
        <translation>Log lines</translation>
    </message>
    <message>
        <source>没有符合条件的日志</source>
        <translation>No matching log lines</translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>登录成功</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <source>账号登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>登录后自动同步你的专属线路与剩余流量。</source>
        <translation>Sign in to sync your lines and remaining data.</translation>
    </message>
    <message>
        <source>邮箱账号</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>输入邮箱</source>
        <translation>Enter email</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation>Enter password</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>▾ 高级：自定义服务器地址</source>
        <translation>▾ Advanced: custom server address</translation>
    </message>
    <message>
        <source>▸ 高级：自定义服务器地址</source>
        <translation>▸ Advanced: custom server address</translation>
    </message>
    <message>
        <source>高级：自定义服务器地址</source>
        <translation>Advanced: custom server address</translation>
    </message>
</context>
<context>
    <name>NavigationRail</name>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>最小化窗口</source>
        <translation>Minimize window</translation>
    </message>
    <message>
        <source>收起到顶部状态栏（后台运行）</source>
        <translation>Hide to the menu bar (keeps running)</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>已用流量</source>
        <translation>Data used</translation>
    </message>
    <message>
        <source>剩余 %1 GB</source>
        <translation>%1 GB left</translation>
    </message>
    <message>
        <source>%1/%2 台</source>
        <translation>%1/%2 devices</translation>
    </message>
</context>
<context>
    <name>OvpnProfile</name>
    <message>
        <source>证书包含不允许的指令：%1</source>
        <translation>The profile contains a directive that is not allowed: %1</translation>
    </message>
    <message>
        <source>找不到所选文件</source>
        <translation>The chosen file was not found</translation>
    </message>
    <message>
        <source>所选项目不是文件，请选择 .ovpn 证书文件</source>
        <translation>The chosen item is not a file; choose a .ovpn profile</translation>
    </message>
    <message>
        <source>文件超过 16 MiB，不是 OpenVPN 证书</source>
        <translation>The file is over 16 MiB and is not an OpenVPN profile</translation>
    </message>
    <message>
        <source>无法读取所选文件</source>
        <translation>The chosen file cannot be read</translation>
    </message>
    <message>
        <source>文件不是 UTF-8 文本，不是 OpenVPN 证书</source>
        <translation>The file is not UTF-8 text and is not an OpenVPN profile</translation>
    </message>
    <message>
        <source>选择 OpenVPN (.ovpn) 证书文件</source>
        <translation>Choose an OpenVPN (.ovpn) profile</translation>
    </message>
</context>
<context>
    <name>PathCards</name>
    <message>
        <source>起点 · 我的设备</source>
        <translation>Start · my device</translation>
    </message>
    <message>
        <source>本机 + 局域网共享</source>
        <translation>This Mac + LAN</translation>
    </message>
    <message>
        <source>本机系统代理</source>
        <translation>System proxy</translation>
    </message>
    <message>
        <source>全局模式 · 全流量代理</source>
        <translation>Global mode · all traffic proxied</translation>
    </message>
    <message>
        <source>规则模式 · %1 组精细分流</source>
        <translation>Rule mode · %1 routing groups</translation>
    </message>
    <message>
        <source>第一步 · 中转加速</source>
        <translation>Step 1 · relay</translation>
    </message>
    <message>
        <source>第二步 · 最终出口</source>
        <translation>Step 2 · exit</translation>
    </message>
    <message>
        <source>直连出口节点</source>
        <translation>Direct exit</translation>
    </message>
</context>
<context>
    <name>ProtocolEngine</name>
    <message>
        <source>请输入线路链接或选择 .ovpn 证书文件</source>
        <translation>Enter a line link or choose a .ovpn profile</translation>
    </message>
    <message>
        <source>.ovpn 证书缺少 remote &lt;服务器&gt; &lt;端口&gt; 配置</source>
        <translation>The .ovpn profile has no remote &lt;server&gt; &lt;port&gt; line</translation>
    </message>
    <message>
        <source>无法识别链接格式，请检查协议头与服务器地址</source>
        <translation>Unrecognised link; check the scheme and the server address</translation>
    </message>
    <message>
        <source>链接中的百分号编码不是有效的 UTF-8 文本</source>
        <translation>The percent-encoding in the link is not valid UTF-8</translation>
    </message>
    <message>
        <source>暂不支持协议: %1</source>
        <translation>Unsupported protocol: %1</translation>
    </message>
    <message>
        <source>暂无可用线路</source>
        <translation>No line available</translation>
    </message>
</context>
<context>
    <name>QuorvaneApp</name>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>规则</source>
        <translation>Rules</translation>
    </message>
    <message>
        <source>桥接</source>
        <translation>Bridge</translation>
    </message>
    <message>
        <source>我的</source>
        <translation>Account</translation>
    </message>
</context>
<context>
    <name>RailNavTile</name>
    <message>
        <source>发现新版本</source>
        <translation>Update available</translation>
    </message>
</context>
<context>
    <name>RealLatencyProbe</name>
    <message>
        <source>测速核心无应答</source>
        <translation>The test core did not answer</translation>
    </message>
    <message>
        <source>真实延迟测试已在进行</source>
        <translation>A real-latency test is already running</translation>
    </message>
    <message>
        <source>真实延迟测试失败</source>
        <translation>The real-latency test failed</translation>
    </message>
    <message>
        <source>无法创建测速目录：%1</source>
        <translation>Could not create the test folder: %1</translation>
    </message>
    <message>
        <source>无法写入测速配置</source>
        <translation>Could not write the test configuration</translation>
    </message>
    <message>
        <source>无法启动 sing-box 隧道核心：%1</source>
        <translation>Could not start the sing-box core: %1</translation>
    </message>
    <message>
        <source>测速配置校验未通过：%1</source>
        <translation>The test configuration failed the check: %1</translation>
    </message>
    <message>
        <source>测速核心启动失败：%1</source>
        <translation>The test core failed to start: %1</translation>
    </message>
</context>
<context>
    <name>RoutingRulesEngine</name>
    <message>
        <source>请输入域名、关键字、IP 网段或端口</source>
        <translation>Enter a domain, keyword, IP range or port</translation>
    </message>
    <message>
        <source>域名后缀不能只有一个点</source>
        <translation>A domain suffix cannot be just a dot</translation>
    </message>
    <message>
        <source>IP 网段格式不正确，例如 192.168.0.0/16 或 10.0.0.1</source>
        <translation>Invalid IP range; e.g. 192.168.0.0/16 or 10.0.0.1</translation>
    </message>
    <message>
        <source>端口需为 1–65535 之间的整数</source>
        <translation>The port must be a whole number from 1 to 65535</translation>
    </message>
    <message>
        <source>请输入域名或 IP</source>
        <translation>Enter a domain or IP</translation>
    </message>
    <message>
        <source>局域网私有地址保护</source>
        <translation>Private LAN address kept local</translation>
    </message>
    <message>
        <source>全局模式 · 所有流量走代理出口</source>
        <translation>Global mode · all traffic through the proxy exit</translation>
    </message>
    <message>
        <source>自定义规则 %1: %2</source>
        <translation>Custom rule %1: %2</translation>
    </message>
    <message>
        <source>局域网内网地址直连</source>
        <translation>LAN address goes direct</translation>
    </message>
    <message>
        <source>%1（.%2）</source>
        <translation>%1 (.%2)</translation>
    </message>
    <message>
        <source>%1（关键字 %2）</source>
        <translation>%1 (keyword %2)</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>白名单兜底（未命中代理，走直连）</source>
        <translation>Fallback: direct (no proxy rule matched)</translation>
    </message>
    <message>
        <source>默认兜底规则（海外未知域名走代理）</source>
        <translation>Fallback rule (unknown overseas domains are proxied)</translation>
    </message>
</context>
<context>
    <name>RulesScreen</name>
    <message>
        <source>直连</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>拦截</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>代理</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>%1 · 命中 %2</source>
        <translation>%1 · matched %2</translation>
    </message>
    <message>
        <source>已切换为：规则模式</source>
        <translation>Switched to: rule mode</translation>
    </message>
    <message>
        <source>已切换为：全局模式</source>
        <translation>Switched to: global mode</translation>
    </message>
    <message>
        <source>兜底策略：走代理出口</source>
        <translation>Fallback: proxy exit</translation>
    </message>
    <message>
        <source>兜底策略：白名单本地直连</source>
        <translation>Fallback: direct</translation>
    </message>
    <message>
        <source>%2 已设为：%1</source>
        <translation>%2 set to: %1</translation>
    </message>
    <message>
        <source>已删除规则 %1</source>
        <translation>Rule %1 deleted</translation>
    </message>
    <message>
        <source>自定义规则已添加</source>
        <translation>Custom rule added</translation>
    </message>
    <message>
        <source>分流规则</source>
        <translation>Routing rules</translation>
    </message>
    <message>
        <source>新增规则</source>
        <translation>New rule</translation>
    </message>
    <message>
        <source>除局域网私有地址保留互通外，本机全部流量 100% 走当前代理或桥接出口</source>
        <translation>Apart from private LAN addresses, all traffic of this Mac goes through the current proxy or bridge exit</translation>
    </message>
    <message>
        <source>国内网站与局域网直连满速，海外 / AI / 4K 流媒体走代理，追踪广告直接拦截</source>
        <translation>Chinese sites and the LAN go direct at full speed; overseas, AI and 4K streaming are proxied; tracking ads are blocked</translation>
    </message>
    <message>
        <source>输入网址或 IP 测去向，如 %1 / %2</source>
        <translation>Enter a site or IP to test, e.g. %1 / %2</translation>
    </message>
    <message>
        <source>测试去向的网址或 IP</source>
        <translation>Site or IP to test</translation>
    </message>
    <message>
        <source>测试去向</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>%1 大精细场景规则组（切回规则模式即生效）</source>
        <translation>%1 routing groups (active in rule mode)</translation>
    </message>
    <message>
        <source>%1 大精细场景规则组</source>
        <translation>%1 routing groups</translation>
    </message>
    <message>
        <source>未命中默认：</source>
        <translation>Otherwise:</translation>
    </message>
    <message>
        <source>走代理出口 ▾</source>
        <translation>Proxy exit ▾</translation>
    </message>
    <message>
        <source>走本地直连 ▾</source>
        <translation>Direct ▾</translation>
    </message>
    <message>
        <source> · %1 条明细 </source>
        <translation> · %1 entries </translation>
    </message>
    <message>
        <source>关键字:%1</source>
        <translation>keyword:%1</translation>
    </message>
    <message>
        <source>%1（已停用）</source>
        <translation>%1 (off)</translation>
    </message>
    <message>
        <source>自定义精确规则（%1 条 · 最高优先级）</source>
        <translation>Custom rules (%1 · highest priority)</translation>
    </message>
    <message>
        <source>+ 新增规则</source>
        <translation>+ New rule</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除 %1</source>
        <translation>Delete %1</translation>
    </message>
</context>
<context>
    <name>StatusBar</name>
    <message>
        <source>Quorvane v%1 · 未连接</source>
        <translation>Quorvane v%1 · Not connected</translation>
    </message>
    <message>
        <source>Quorvane 状态栏控制</source>
        <translation>Quorvane menu bar controls</translation>
    </message>
    <message>
        <source>一键连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>显示主界面</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>最小化到程序坞</source>
        <translation>Minimize to Dock</translation>
    </message>
    <message>
        <source>收起到状态栏（隐藏窗口）</source>
        <translation>Hide to menu bar (hide window)</translation>
    </message>
    <message>
        <source>检查自动更新...</source>
        <translation>Check for updates...</translation>
    </message>
    <message>
        <source>断开并退出 Quorvane</source>
        <translation>Disconnect and quit Quorvane</translation>
    </message>
</context>
<context>
    <name>SystemProxyPart</name>
    <message>
        <source>上次退出后未能恢复系统代理设置（已尝试 %1 次），请在系统设置的网络代理中关闭指向 127.0.0.1 的代理</source>
        <translation>The system proxy settings could not be restored after the last exit (%1 attempts); turn off the proxy pointing at 127.0.0.1 in the network settings</translation>
    </message>
</context>
<context>
    <name>TunnelSupervisor</name>
    <message>
        <source>核心启动失败：连接已被停止</source>
        <translation>Core start failed: the connection was stopped</translation>
    </message>
    <message>
        <source>当前为示例证书模板，请点击右上角「+ 导入线路 / 证书」导入您的真实 .ovpn 文件</source>
        <translation>This is the sample profile; use “+ Import line / profile” at the top right to import your own .ovpn file</translation>
    </message>
    <message>
        <source>未找到内置 sing-box 隧道核心，请重新安装完整客户端安装包</source>
        <translation>The built-in sing-box core is missing; reinstall the full client package</translation>
    </message>
    <message>
        <source>无法写入隧道运行文件：%1</source>
        <translation>Cannot write the tunnel run file: %1</translation>
    </message>
    <message>
        <source>远端响应超时</source>
        <translation>The server timed out</translation>
    </message>
    <message>
        <source>TLS 握手失败</source>
        <translation>TLS handshake failed</translation>
    </message>
    <message>
        <source>连接被重置</source>
        <translation>Connection reset</translation>
    </message>
    <message>
        <source>已连通 · 真实延迟 %1ms · 系统代理未能设置（系统拒绝修改网络设置），请在应用中手动使用代理 127.0.0.1:%2</source>
        <translation>Connected · real latency %1 ms · the system proxy was not set (the system refused the change); set the proxy 127.0.0.1:%2 in your apps</translation>
    </message>
    <message>
        <source>已连通 · 真实延迟 %1ms · 未找到 networksetup，系统代理未设置；可手动使用 127.0.0.1:%2</source>
        <translation>Connected · real latency %1 ms · networksetup not found, system proxy not set; use 127.0.0.1:%2 manually</translation>
    </message>
    <message>
        <source>已连通 · 真实延迟 %1ms · 系统代理 127.0.0.1:%2</source>
        <translation>Connected · real latency %1 ms · system proxy 127.0.0.1:%2</translation>
    </message>
    <message>
        <source>核心启动失败：%1</source>
        <translation>Core start failed: %1</translation>
    </message>
    <message>
        <source>核心进程未能绑定本地端口</source>
        <translation>the core did not bind its local port</translation>
    </message>
    <message>
        <source>无法创建隧道运行目录：%1</source>
        <translation>Cannot create the tunnel run folder: %1</translation>
    </message>
    <message>
        <source>无法启动 OpenVPN：%1</source>
        <translation>Cannot start OpenVPN: %1</translation>
    </message>
    <message>
        <source>本机 127.0.0.1:%1 上的 SOCKS 服务属于其他用户，已停止连接</source>
        <translation>The SOCKS service on 127.0.0.1:%1 belongs to another user; connection stopped</translation>
    </message>
    <message>
        <source>无法启动 sing-box 隧道核心：%1</source>
        <translation>Cannot start the sing-box core: %1</translation>
    </message>
    <message>
        <source>路由配置校验未通过：%1</source>
        <translation>Route configuration check failed: %1</translation>
    </message>
    <message>
        <source>节点握手未通过（%1），请切换其他线路</source>
        <translation>Server handshake failed (%1); try another line</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>Connection timed out</translation>
    </message>
</context>
<context>
    <name>TvLineTile</name>
    <message>
        <source>当前出口</source>
        <translation>Current exit</translation>
    </message>
    <message>
        <source>维护中</source>
        <translation>Maintenance</translation>
    </message>
    <message>
        <source>建议桥接</source>
        <translation>Bridge advised</translation>
    </message>
    <message>
        <source>按 OK 连接</source>
        <translation>OK to connect</translation>
    </message>
</context>
<context>
    <name>TvShellScreen</name>
    <message>
        <source>已切换：全局模式</source>
        <translation>Switched: global mode</translation>
    </message>
    <message>
        <source>已切换：规则模式</source>
        <translation>Switched: rule mode</translation>
    </message>
    <message>
        <source>已开启两步桥接加速</source>
        <translation>Two-step bridge on</translation>
    </message>
    <message>
        <source>已改为单线直连</source>
        <translation>Switched to a single direct line</translation>
    </message>
    <message>
        <source>配对成功，已同步账户</source>
        <translation>Paired; account synced</translation>
    </message>
    <message>
        <source>已生成最新 6 位手机配对码</source>
        <translation>New 6-digit pairing code ready</translation>
    </message>
    <message>
        <source>电视已切换至 %1</source>
        <translation>TV switched to %1</translation>
    </message>
    <message>
        <source>%1 已切换策略</source>
        <translation>%1: action changed</translation>
    </message>
    <message>
        <source>方向键移焦 · OK 确认</source>
        <translation>Arrows move · OK selects</translation>
    </message>
    <message>
        <source>%2 · 剩余 %1 GB</source>
        <translation>%2 · %1 GB left</translation>
    </message>
    <message>
        <source>返回桌面/触屏版</source>
        <translation>Back to desktop layout</translation>
    </message>
    <message>
        <source>已连接 · 后台持续保活中（OK 断开）</source>
        <translation>Connected · kept alive (OK disconnects)</translation>
    </message>
    <message>
        <source>正在握手探活...</source>
        <translation>Handshaking...</translation>
    </message>
    <message>
        <source>未连接 · 按 OK 键立即开启</source>
        <translation>Not connected · press OK to connect</translation>
    </message>
    <message>
        <source>桥接：%1 → %2</source>
        <translation>Bridge: %1 → %2</translation>
    </message>
    <message>
        <source>直连：%1</source>
        <translation>Direct: %1</translation>
    </message>
    <message>
        <source>下行 %1</source>
        <translation>Down %1</translation>
    </message>
    <message>
        <source>上行 %1</source>
        <translation>Up %1</translation>
    </message>
    <message>
        <source>分流模式：全局模式</source>
        <translation>Routing: global mode</translation>
    </message>
    <message>
        <source>分流模式：规则模式</source>
        <translation>Routing: rule mode</translation>
    </message>
    <message>
        <source>按 OK 切换</source>
        <translation>OK to switch</translation>
    </message>
    <message>
        <source>全机流量走海外出口，保留家庭局域网投屏互通</source>
        <translation>All traffic overseas; home LAN casting kept</translation>
    </message>
    <message>
        <source>海外 4K 与 AI 走专线，国内影视直连并拦截广告</source>
        <translation>4K and AI proxied; local video direct; no ads</translation>
    </message>
    <message>
        <source>两步中转桥接：已开启</source>
        <translation>Two-step bridge: on</translation>
    </message>
    <message>
        <source>两步中转桥接：已关闭</source>
        <translation>Two-step bridge: off</translation>
    </message>
    <message>
        <source>OK 开关</source>
        <translation>OK toggles</translation>
    </message>
    <message>
        <source>经 %1 加速至 %2</source>
        <translation>Via %1 to %2</translation>
    </message>
    <message>
        <source>未设置中转线路</source>
        <translation>No relay line set</translation>
    </message>
    <message>
        <source>手机免打字配对同步</source>
        <translation>Pair with your phone, no typing</translation>
    </message>
    <message>
        <source>手机打开 /pair 输入右侧 6 位码</source>
        <translation>Open /pair on phone, enter the code at right</translation>
    </message>
    <message>
        <source>按 OK 生成 6 位码，手机打开 /pair 同步</source>
        <translation>OK for a 6-digit code; open /pair on phone</translation>
    </message>
    <message>
        <source>发现新版本 v%1</source>
        <translation>Update available: v%1</translation>
    </message>
    <message>
        <source>版本自动更新 · v%1</source>
        <translation>Automatic updates · v%1</translation>
    </message>
    <message>
        <source>按 OK 升级</source>
        <translation>OK to update</translation>
    </message>
    <message>
        <source>按 OK 检测</source>
        <translation>OK to check</translation>
    </message>
    <message>
        <source>SHA-256 校验包已就绪，按 OK 自动下载安装</source>
        <translation>Verified package ready; OK to install</translation>
    </message>
    <message>
        <source>后台自动检测新版 TV 安装包并一键升级</source>
        <translation>Checks for TV updates; one-press install</translation>
    </message>
    <message>
        <source>专线节点 (%1)</source>
        <translation>Lines (%1)</translation>
    </message>
    <message>
        <source>精细分流规则 (%1 组)</source>
        <translation>Routing rules (%1 groups)</translation>
    </message>
    <message>
        <source>%2（%1 条规则）</source>
        <translation>%2 (%1 rules)</translation>
    </message>
    <message>
        <source>%1 · 按 OK 切换</source>
        <translation>%1 · OK to switch</translation>
    </message>
</context>
<context>
    <name>UpdateBanner</name>
    <message>
        <source>发现新版本 v%2 · %1</source>
        <translation>Update available: v%2 · %1</translation>
    </message>
    <message>
        <source>发现新版本 v%1 </source>
        <translation>Update available: v%1 </translation>
    </message>
    <message>
        <source>升级中...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>立即升级并重启</source>
        <translation>Update and restart</translation>
    </message>
    <message>
        <source>升级进度</source>
        <translation>Update progress</translation>
    </message>
</context>
<context>
    <name>ZalvoController</name>
    <message>
        <source>当前版本 v%1 · 自动更新已开启</source>
        <translation>Version v%1 · automatic updates on</translation>
    </message>
    <message>
        <source>登录失败</source>
        <translation>Sign-in failed</translation>
    </message>
    <message>
        <source>自定义服务器地址必须以 https:// 开头，密码未发送</source>
        <translation>A custom server address must start with https://; the password was not sent</translation>
    </message>
    <message>
        <source>请输入正确的邮箱</source>
        <translation>Enter a valid email</translation>
    </message>
    <message>
        <source>密码至少 6 位</source>
        <translation>The password needs at least 6 characters</translation>
    </message>
    <message>
        <source>同步失败，请稍后重试</source>
        <translation>Sync failed; try again later</translation>
    </message>
    <message>
        <source>配对码已超时，请重新获取配对码</source>
        <translation>The pairing code expired; get a new one</translation>
    </message>
    <message>
        <source>中转线路和出口线路不能选同一条</source>
        <translation>The relay and the exit cannot be the same line</translation>
    </message>
    <message>
        <source>线路导入失败</source>
        <translation>Line import failed</translation>
    </message>
    <message>
        <source>已收起到系统状态栏，隧道后台持续运行</source>
        <translation>Hidden to the menu bar; the tunnel keeps running</translation>
    </message>
    <message>
        <source>Quorvane v%1 · 未连接（点击可一键开启）</source>
        <translation>Quorvane v%1 · Not connected (click to connect)</translation>
    </message>
    <message>
        <source>核心进程异常退出，隧道已断开，但系统代理未能完全恢复，请在系统设置中检查网络代理（%1）</source>
        <translation>The core exited unexpectedly and the tunnel is down, but the system proxy was not fully restored; check the network proxy in System Settings (%1)</translation>
    </message>
    <message>
        <source>已断开连接，但系统代理未能完全恢复，请在系统设置中检查网络代理（%1）</source>
        <translation>Disconnected, but the system proxy was not fully restored; check the network proxy in System Settings (%1)</translation>
    </message>
    <message>
        <source>核心进程异常退出，隧道已断开，但系统代理未能完全恢复，请在系统设置中检查网络代理</source>
        <translation>The core exited unexpectedly and the tunnel is down, but the system proxy was not fully restored; check the network proxy in System Settings</translation>
    </message>
    <message>
        <source>已断开连接，但系统代理未能完全恢复，请在系统设置中检查网络代理</source>
        <translation>Disconnected, but the system proxy was not fully restored; check the network proxy in System Settings</translation>
    </message>
    <message>
        <source>核心进程异常退出，隧道已断开，系统网络已恢复</source>
        <translation>The core exited unexpectedly and the tunnel is down; system network restored</translation>
    </message>
    <message>
        <source>已断开连接，系统网络已恢复</source>
        <translation>Disconnected; system network restored</translation>
    </message>
    <message>
        <source>连接失败：%1 缺少节点凭据，请同步后台或导入新线路</source>
        <translation>Connection failed: %1 has no server credential; sync or import a new line</translation>
    </message>
    <message>
        <source>连接失败：中转节点 %1 缺少凭据</source>
        <translation>Connection failed: relay %1 has no credential</translation>
    </message>
    <message>
        <source>连接失败：缺少节点凭据，请同步后台或导入新线路</source>
        <translation>Connection failed: no server credential; sync or import a new line</translation>
    </message>
    <message>
        <source>连接失败：%1</source>
        <translation>Connection failed: %1</translation>
    </message>
    <message>
        <source>连接已取消</source>
        <translation>Connection cancelled</translation>
    </message>
    <message>
        <source>连接失败：隧道核心启动异常（%1）</source>
        <translation>Connection failed: the tunnel core did not start (%1)</translation>
    </message>
    <message>
        <source>连接失败：隧道核心启动异常，请重试</source>
        <translation>Connection failed: the tunnel core did not start; try again</translation>
    </message>
    <message>
        <source>后台保活：核心进程异常退出，正在毫秒级自动拉起...</source>
        <translation>Keep-alive: the core exited unexpectedly; restarting it now...</translation>
    </message>
    <message>
        <source>核心进程异常退出，隧道已断开</source>
        <translation>The core exited unexpectedly; the tunnel is down</translation>
    </message>
    <message>
        <source>已断开连接</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>线路已停用，无法连接</source>
        <translation>The line is disabled and cannot be connected</translation>
    </message>
    <message>
        <source>后台保活：原出口响应超时，已自动切换至 %1</source>
        <translation>Keep-alive: the exit timed out; switched to %1</translation>
    </message>
    <message>
        <source>后台保活：检测到网络波动，隧道已自动重连恢复</source>
        <translation>Keep-alive: the network wavered; the tunnel reconnected</translation>
    </message>
    <message>
        <source>Quorvane v%1 · 已连接 %2</source>
        <translation>Quorvane v%1 · Connected to %2</translation>
    </message>
    <message>
        <source>请选择本机上的 .ovpn 证书文件</source>
        <translation>Choose a .ovpn profile on this Mac</translation>
    </message>
    <message>
        <source>当前版本 v%1 · 自动更新已关闭</source>
        <translation>Version v%1 · automatic updates off</translation>
    </message>
    <message>
        <source>检查更新失败，请检查网络连接</source>
        <translation>Update check failed; check the network connection</translation>
    </message>
    <message>
        <source>当前 v%1 已是最新版本</source>
        <translation>v%1 is the latest version</translation>
    </message>
    <message>
        <source>隧道未能正常断开，已取消本次自动安装，请断开连接后重试</source>
        <translation>The tunnel did not disconnect cleanly, so the update was not installed; disconnect and try again</translation>
    </message>
    <message>
        <source>正在检测最新版本...</source>
        <translation>Checking for the latest version...</translation>
    </message>
    <message>
        <source>发现新版本 v%1 · 校验摘要已就绪</source>
        <translation>Update available: v%1 · digest ready</translation>
    </message>
    <message>
        <source>发现新版本 v%1 (%2) · 校验摘要已就绪</source>
        <translation>Update available: v%1 (%2) · digest ready</translation>
    </message>
    <message>
        <source>发现新版本 v%1，点击即可一键升级</source>
        <translation>Update available: v%1; click to update</translation>
    </message>
    <message>
        <source>发现新版本 v%1，可一键自动升级</source>
        <translation>Update available: v%1; ready to update</translation>
    </message>
    <message>
        <source>自动检测更新已开启（每 4 小时后台巡检）</source>
        <translation>Automatic update checks on (every 4 hours)</translation>
    </message>
    <message>
        <source>已暂停后台自动检测更新</source>
        <translation>Automatic update checks paused</translation>
    </message>
    <message>
        <source>当前已是最新版本 v%1</source>
        <translation>Already the latest version v%1</translation>
    </message>
    <message>
        <source>正在下载 v%1 安装包 (1%)...</source>
        <translation>Downloading v%1 package (1%)...</translation>
    </message>
    <message>
        <source>正在校验 SHA-256 安装包完整性...</source>
        <translation>Verifying the package SHA-256...</translation>
    </message>
    <message>
        <source>正在下载 v%1 (%2%)...</source>
        <translation>Downloading v%1 (%2%)...</translation>
    </message>
    <message>
        <source>SHA-256 校验通过，正在安装并自动重启...</source>
        <translation>SHA-256 verified; installing and restarting...</translation>
    </message>
    <message>
        <source>连接数量过多，无法全部显示</source>
        <translation>Too many connections to show</translation>
    </message>
    <message>
        <source>无法读取核心的连接列表</source>
        <translation>Could not read the core&apos;s connections</translation>
    </message>
    <message>
        <source>核心返回的连接列表无法识别</source>
        <translation>The core&apos;s list of connections could not be read</translation>
    </message>
    <message>
        <source>未能断开全部连接</source>
        <translation>Could not close all connections</translation>
    </message>
    <message>
        <source>未能断开该连接</source>
        <translation>Could not close the connection</translation>
    </message>
    <message>
        <source>无凭据</source>
        <translation>no credential</translation>
    </message>
    <message>
        <source>未找到内置 sing-box 隧道核心，请重新安装完整客户端安装包</source>
        <translation>The built-in sing-box core is missing; reinstall the full client package</translation>
    </message>
    <message>
        <source>真实延迟测试失败</source>
        <translation>The real-latency test failed</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timed out</translation>
    </message>
    <message>
        <source>未测试</source>
        <translation>Not tested</translation>
    </message>
    <message>
        <source>未测试（%1）</source>
        <translation>Not tested (%1)</translation>
    </message>
</context>
<context>
    <name>ZalvoEditLineDialog</name>
    <message>
        <source>编辑线路信息</source>
        <translation>Edit line</translation>
    </message>
    <message>
        <source>线路信息已保存</source>
        <translation>Line saved</translation>
    </message>
    <message>
        <source>线路名称</source>
        <translation>Line name</translation>
    </message>
    <message>
        <source>简短用途备注</source>
        <translation>Short note</translation>
    </message>
    <message>
        <source>协议：%1 · 地址：%2:%3 · 摘要：%4</source>
        <translation>Protocol: %1 · Address: %2:%3 · Credential: %4</translation>
    </message>
    <message>
        <source>协议：</source>
        <translation>Protocol: </translation>
    </message>
    <message>
        <source> · 地址：</source>
        <translation> · Address: </translation>
    </message>
    <message>
        <source> · 摘要：</source>
        <translation> · Credential: </translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存修改</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>ZalvoImportDialog</name>
    <message>
        <source>导入线路或 OpenVPN 证书</source>
        <translation>Import a line or OpenVPN profile</translation>
    </message>
    <message>
        <source>线路已导入</source>
        <translation>Line imported</translation>
    </message>
    <message>
        <source>东京公司内网.ovpn</source>
        <translation>Tokyo office network.ovpn</translation>
    </message>
    <message>
        <source>选择 OpenVPN (.ovpn) 证书文件</source>
        <translation>Choose an OpenVPN (.ovpn) profile</translation>
    </message>
    <message>
        <source>OpenVPN 证书 (*.ovpn *.conf)</source>
        <translation>OpenVPN profiles (*.ovpn *.conf)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>导入 .ovpn 证书文件</source>
        <translation>Import a .ovpn profile</translation>
    </message>
    <message>
        <source>选择本地 OpenVPN 配置文件</source>
        <translation>Choose a local OpenVPN configuration file</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>或直接粘贴线路链接 / 证书内容</source>
        <translation>Or paste a line link / profile text</translation>
    </message>
    <message>
        <source>填入示例证书</source>
        <translation>Use sample profile</translation>
    </message>
    <message>
        <source>粘贴 anytls://、hysteria2://、tuic://、vless://、trojan:// 或 .ovpn 文本</source>
        <translation>Paste anytls://, hysteria2://, tuic://, vless://, trojan:// or .ovpn text</translation>
    </message>
    <message>
        <source>线路链接或证书内容</source>
        <translation>Line link or profile text</translation>
    </message>
    <message>
        <source>备注名称（选填）</source>
        <translation>Name (optional)</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>立即导入</source>
        <translation>Import</translation>
    </message>
</context>
<context>
    <name>ZalvoLatency</name>
    <message>
        <source>%1 %2 ms</source>
        <translation>%1 %2 ms</translation>
    </message>
</context>
<context>
    <name>ZalvoLineRow</name>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>连接 %1</source>
        <translation>Connect %1</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>编辑 %1</source>
        <translation>Edit %1</translation>
    </message>
</context>
<context>
    <name>ZalvoModels</name>
    <message>
        <source>AnyTLS 专线</source>
        <translation>AnyTLS line</translation>
    </message>
    <message>
        <source>低延迟高速中转</source>
        <translation>Fast low-latency relay</translation>
    </message>
    <message>
        <source>游戏/语音低延迟</source>
        <translation>Low latency for games/voice</translation>
    </message>
    <message>
        <source>高稳定直连</source>
        <translation>Stable direct</translation>
    </message>
    <message>
        <source>通用专线</source>
        <translation>General line</translation>
    </message>
    <message>
        <source>OpenVPN 链接</source>
        <translation>OpenVPN link</translation>
    </message>
    <message>
        <source>OpenVPN 证书</source>
        <translation>OpenVPN profile</translation>
    </message>
    <message>
        <source>美国原生住宅</source>
        <translation>US native residential</translation>
    </message>
    <message>
        <source>美国静态住宅</source>
        <translation>US static residential</translation>
    </message>
    <message>
        <source>美西高速主线</source>
        <translation>US West fast main line</translation>
    </message>
    <message>
        <source>AI 与大模型服务</source>
        <translation>AI and large models</translation>
    </message>
    <message>
        <source>ChatGPT、Claude、Gemini、Cursor 等自动走代理/住宅出口</source>
        <translation>ChatGPT, Claude, Gemini, Cursor and more via the proxy/residential exit</translation>
    </message>
    <message>
        <source>4K 流媒体与客厅影音（TV 优选）</source>
        <translation>4K streaming and TV (best for TV)</translation>
    </message>
    <message>
        <source>YouTube、Netflix、Disney+、Spotify、Twitch 高清视频流</source>
        <translation>YouTube, Netflix, Disney+, Spotify, Twitch HD streams</translation>
    </message>
    <message>
        <source>国际通讯与社交平台</source>
        <translation>Messaging and social</translation>
    </message>
    <message>
        <source>Telegram（含专用 IP 段）、WhatsApp、Discord、X、Instagram</source>
        <translation>Telegram (with its IP ranges), WhatsApp, Discord, X, Instagram</translation>
    </message>
    <message>
        <source>开发者、代码库与云服务</source>
        <translation>Developer, code and cloud</translation>
    </message>
    <message>
        <source>GitHub、Docker、npm、PyPI、Crates、Vercel、AWS 镜像与接口</source>
        <translation>GitHub, Docker, npm, PyPI, Crates, Vercel, AWS mirrors and APIs</translation>
    </message>
    <message>
        <source>Google 全系与海外办公服务</source>
        <translation>Google and overseas office services</translation>
    </message>
    <message>
        <source>Google 搜索、Gmail、Google Play、Wikipedia、Notion、Figma</source>
        <translation>Google Search, Gmail, Google Play, Wikipedia, Notion, Figma</translation>
    </message>
    <message>
        <source>企业内网与 OpenVPN 专网段</source>
        <translation>Company network and OpenVPN ranges</translation>
    </message>
    <message>
        <source>企业内部域名（.internal / .corp）与办公私有子网自动路由</source>
        <translation>Internal domains (.internal / .corp) and office subnets routed automatically</translation>
    </message>
    <message>
        <source>国内网站、视频、网银与局域网</source>
        <translation>Chinese sites, video, banking and LAN</translation>
    </message>
    <message>
        <source>微信、淘宝、B站、抖音、爱优腾、国内网银与 .cn 域名本地直连不绕路</source>
        <translation>WeChat, Taobao, Bilibili, Douyin, iQIYI/Youku/Tencent Video, Chinese banks and .cn go direct</translation>
    </message>
    <message>
        <source>广告追踪与隐私遥测拦截</source>
        <translation>Ad tracking and telemetry blocking</translation>
    </message>
    <message>
        <source>直接拦截常见网页弹窗广告、视频贴片追踪与恶意统计域名</source>
        <translation>Blocks common pop-up ads, video ad tracking and malicious analytics domains</translation>
    </message>
    <message>
        <source>Pro 套餐</source>
        <translation>Pro plan</translation>
    </message>
    <message>
        <source>当前在线</source>
        <translation>Online now</translation>
    </message>
    <message>
        <source>OpenAI 接口强制走纯净住宅出口</source>
        <translation>OpenAI APIs always via the clean residential exit</translation>
    </message>
    <message>
        <source>国内视频主站直连满速</source>
        <translation>Chinese video sites direct at full speed</translation>
    </message>
    <message>
        <source>家庭 NAS 与客厅电视局域网互通</source>
        <translation>Home NAS and TV reachable on the LAN</translation>
    </message>
    <message>
        <source>拦截广告追踪域名</source>
        <translation>Block ad tracking domains</translation>
    </message>
    <message>
        <source>当前设备</source>
        <translation>This device</translation>
    </message>
    <message>
        <source>12 分钟前</source>
        <translation>12 minutes ago</translation>
    </message>
    <message>
        <source>日常网页视频</source>
        <translation>Everyday web and video</translation>
    </message>
    <message>
        <source>建议走桥接</source>
        <translation>Use a bridge</translation>
    </message>
    <message>
        <source>备用通用线路</source>
        <translation>Backup general line</translation>
    </message>
    <message>
        <source>远端维护中</source>
        <translation>Under maintenance</translation>
    </message>
</context>
<context>
    <name>ZalvoRealLatency</name>
    <message>
        <source>测速中…</source>
        <translation>Testing…</translation>
    </message>
    <message>
        <source>真实延迟 %1</source>
        <translation>Real latency %1</translation>
    </message>
    <message>
        <source>真实延迟</source>
        <translation>Real latency</translation>
    </message>
</context>
<context>
    <name>ZalvoRuleActionPill</name>
    <message>
        <source>代理</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>直连</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>拦截</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>%1 · 分流动作</source>
        <translation>%1 · routing action</translation>
    </message>
    <message>
        <source>分流动作</source>
        <translation>Routing action</translation>
    </message>
</context>
<context>
    <name>ZalvoSegmentedMode</name>
    <message>
        <source>规则模式</source>
        <translation>Rules</translation>
    </message>
    <message>
        <source>全局模式</source>
        <translation>Global</translation>
    </message>
    <message>
        <source>分流模式</source>
        <translation>Routing mode</translation>
    </message>
</context>
<context>
    <name>ZalvoSinglePeakChart</name>
    <message>
        <source>近 14 天每日流量</source>
        <translation>Daily data, last 14 days</translation>
    </message>
    <message>
        <source> 最高</source>
        <translation> peak</translation>
    </message>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
</context>
<context>
    <name>ZalvoUpdater</name>
    <message>
        <source>当前已是最新版本</source>
        <translation>Already the latest version</translation>
    </message>
    <message>
        <source>未找到该平台的更新安装包地址</source>
        <translation>No update package address for this platform</translation>
    </message>
    <message>
        <source>SHA-256 完整性校验失败，已拦截损坏安装包</source>
        <translation>SHA-256 check failed; the damaged package was blocked</translation>
    </message>
    <message>
        <source>更新包下载失败：%1</source>
        <translation>Update download failed: %1</translation>
    </message>
    <message>
        <source>安装包文件名无效</source>
        <translation>invalid package file name</translation>
    </message>
    <message>
        <source>更新包内未找到有效的 Quorvane.app</source>
        <translation>No valid Quorvane.app in the update package</translation>
    </message>
    <message>
        <source>解压更新包失败：%1</source>
        <translation>Unpacking the update failed: %1</translation>
    </message>
    <message>
        <source>检查更新失败：更新信息超过 64 MiB，已停止读取</source>
        <translation>Update check failed: the update information exceeds 64 MiB; reading stopped</translation>
    </message>
    <message>
        <source>自动安装仅支持 macOS，请手动安装已下载的更新包</source>
        <translation>Automatic installation is macOS only; install the downloaded package manually</translation>
    </message>
    <message>
        <source>更新包签名校验失败，已取消安装</source>
        <translation>Update signature check failed; installation cancelled</translation>
    </message>
    <message>
        <source>当前运行的版本未签名（开发版本），不会自动安装更新，请手动安装</source>
        <translation>This build is unsigned (development build) and will not install updates itself; install manually</translation>
    </message>
    <message>
        <source>请先将 Quorvane 拖入“应用程序”文件夹后再更新</source>
        <translation>Move Quorvane to the Applications folder before updating</translation>
    </message>
    <message>
        <source>更新包含有指向包外的符号链接，已取消安装</source>
        <translation>The update contains a symbolic link outside the package; installation cancelled</translation>
    </message>
    <message>
        <source>更新包超过大小上限（%1），已停止下载</source>
        <translation>The update exceeds the size limit (%1); download stopped</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>下载响应异常 (HTTP %1)</source>
        <translation>Unexpected download response (HTTP %1)</translation>
    </message>
    <message>
        <source>下载包体不完整（仅 %1 字节）</source>
        <translation>Incomplete download (only %1 bytes)</translation>
    </message>
    <message>
        <source>无法创建临时目录</source>
        <translation>cannot create a temporary folder</translation>
    </message>
    <message>
        <source>没有权限替换 %1，请使用管理员账户更新或手动安装新版本</source>
        <translation>No permission to replace %1; update from an administrator account or install the new version manually</translation>
    </message>
    <message>
        <source>无法创建解压目录</source>
        <translation>cannot create the unpack folder</translation>
    </message>
    <message>
        <source>上次自动更新未能完成安装，已保留原版本，请重新更新或手动安装新版本</source>
        <translation>The last automatic update did not finish installing; the previous version was kept. Update again or install manually</translation>
    </message>
</context>
<context>
    <name>quorvanectl</name>
    <message>
        <source>输出该状态对应的代理核心配置文档</source>
        <translation>print the proxy core&apos;s configuration document for this state</translation>
    </message>
    <message>
        <source>无法读取标准输入</source>
        <translation>cannot read standard input</translation>
    </message>
    <message>
        <source>标准输入不是有效的 UTF-8 文本</source>
        <translation>standard input is not valid UTF-8 text</translation>
    </message>
    <message>
        <source>解析分享链接或 OpenVPN 配置（TEXT 为 - 时读标准输入），输出线路 JSON</source>
        <translation>parse a share link or OpenVPN profile (TEXT - reads standard input) and print the line as JSON</translation>
    </message>
    <message>
        <source>路由测试：输出目标的动作与说明</source>
        <translation>route test: print the target&apos;s action and explanation</translation>
    </message>
    <message>
        <source>此处理器没有 SHA 指令扩展，无法使用 native 实现</source>
        <translation>this processor has no SHA instructions; the native implementation is unavailable</translation>
    </message>
    <message>
        <source>无法读取 %1: %2</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message>
        <source>读取 %1 出错: %2</source>
        <translation>error reading %1: %2</translation>
    </message>
    <message>
        <source>用更新程序自身的 SHA-256 计算文件（- 为标准输入）的摘要，格式同 sha256sum</source>
        <translation>digest a file (- for standard input) with the updater&apos;s own SHA-256, in sha256sum&apos;s format</translation>
    </message>
    <message>
        <source>未知命令: %1</source>
        <translation>unknown command: %1</translation>
    </message>
    <message>
        <source>状态文件无效: %1</source>
        <translation>invalid state file: %1</translation>
    </message>
    <message>
        <source>%1 必须是对象数组</source>
        <translation>%1 must be an array of objects</translation>
    </message>
    <message>
        <source>%1 必须是文本</source>
        <translation>%1 must be text</translation>
    </message>
    <message>
        <source>%1 必须是 0 到 65535 的整数</source>
        <translation>%1 must be a whole number from 0 to 65535</translation>
    </message>
    <message>
        <source>未知的键 %1%2</source>
        <translation>unknown key %1%2</translation>
    </message>
    <message>
        <source>无法读取状态文件: %1</source>
        <translation>cannot read the state file: %1</translation>
    </message>
    <message>
        <source>JSON 嵌套超过 %1 层</source>
        <translation>JSON nested deeper than %1 levels</translation>
    </message>
    <message>
        <source>不是有效的 JSON（第 %1 字节附近）</source>
        <translation>not valid JSON (near byte %1)</translation>
    </message>
    <message>
        <source>顶层必须是 JSON 对象</source>
        <translation>the top level must be a JSON object</translation>
    </message>
    <message>
        <source>bridge 必须是对象</source>
        <translation>bridge must be an object</translation>
    </message>
    <message>
        <source>routingRules 必须是对象</source>
        <translation>routingRules must be an object</translation>
    </message>
    <message>
        <source>用法: quorvanectl help [命令]  —  显示全部命令或一个命令的用法（也可写作 命令 --help 或 命令 -h）</source>
        <translation>usage: quorvanectl help [COMMAND]  —  show the usage of every command or of one (also COMMAND --help or COMMAND -h)</translation>
    </message>
    <message>
        <source>用法: quorvanectl %1 %2  —  %3</source>
        <translation>usage: quorvanectl %1 %2  —  %3</translation>
    </message>
    <message>
        <source>无法读取日志文件 %1: %2</source>
        <translation>cannot read the log file %1: %2</translation>
    </message>
    <message>
        <source>先打印客户端日志文件的路径，再打印最后 N 行（默认 50）；-f 持续输出新写入的行</source>
        <translation>print the client log file&apos;s path, then its last N lines (default 50); -f keeps printing new lines</translation>
    </message>
</context>
</TS>
