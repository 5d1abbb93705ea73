<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AccountScreen</name>
    <message>
        <source>已同步最新账户与分流策略</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已下线该设备</source>
        <translation type="unfinished"></translation>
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
        <translation>Refresh</translation>
    </message>
    <message>
        <source>同步最新额度</source>
        <translation>Refresh usage</translation>
    </message>
    <message>
        <source>已用流量</source>
        <translation>Data used</translation>
    </message>
    <message>
        <source> GB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>剩余 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>还剩 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>套餐总额度</source>
        <translation>Plan total</translation>
    </message>
    <message>
        <source>套餐总流量</source>
        <translation>Plan total</translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>支持多端同时在线</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>支持电脑、手机与电视同时在线</source>
        <translation type="unfinished"></translation>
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
        <translation>Client version and updates</translation>
    </message>
    <message>
        <source>自动检测更新</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>已开启后台自动更新检测</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已关闭后台自动更新检测</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键升级至 v</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级进度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>近 14 天每日流量（GB）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 峰值 · </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本机在线</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确认退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出设备 %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AddRuleDialog</name>
    <message>
        <source>域名后缀 (DOMAIN-SUFFIX)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>域名关键字 (DOMAIN-KEYWORD)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>完整域名 (DOMAIN)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP 网段 (IP-CIDR)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>目标端口 (PORT)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>走代理 / 桥接出口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>走本地直连</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>直接拦截阻断</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新增自定义分流规则</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>匹配类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>匹配内容（如 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 或 10.20.0.0/16）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>匹配内容</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>流量去向</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备注（选填）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存规则</source>
        <translation type="unfinished"></translation>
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
        <translation>Checking link...</translation>
    </message>
    <message>
        <source>正在握手...</source>
        <translation>Connecting...</translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>代理端口已更新为 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>桥接与局域网共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用一条高速专线中转另一条纯净出口，或把加密网络共享给同一 Wi-Fi 设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>线路桥接（中转 → 出口）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>把美国住宅专线或企业 OpenVPN 证书挂在低延迟高速中转后方，兼顾速度与纯净出口。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已开启线路桥接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已切换为单线直连模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第一步：选择中转加速节点</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>加密隧道二次桥接至</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第二步：选择最终出口（住宅 IP 或 OpenVPN 内网）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在验证桥接…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存并立即验证桥接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共享给同局域网其他设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>让同一 Wi-Fi 下的客厅电视、手机或游戏机直接复用当前加密链路。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>允许局域网设备接入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>监听地址 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已开启局域网共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已关闭局域网共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在其他设备上填写代理：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本机局域网 IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同一网络中的每台设备都可以使用这条线路</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>免安装客户端（旁路网关）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电视或主机把 HTTP/SOCKS 代理指向本机 IP 即可使用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已开启网关共享标记</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已关闭网关共享标记</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本地与局域网代理端口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用端口</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConnectLineTable</name>
    <message>
        <source>可用专线 (</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全部与测速 →</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前出口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>中转加速</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>就绪</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>使用中</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConnectScreen</name>
    <message>
        <source>连接</source>
        <translation type="unfinished">Connect</translation>
    </message>
    <message>
        <source>导入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入线路 / 证书</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConnectScreenState</name>
    <message>
        <source>已连接 · 桥接后台持续保活中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已连接 · 后台持续保活中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已连接 · 双跳桥接加速中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已连接 · 专线保护中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在握手探活...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未连接 · 点击即可接管网络</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全局模式：所有国内外网页与应用流量均经加密出口转发（局域网除外）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>规则模式：国内网站与局域网直连满速，海外、流媒体与 AI 自动走加密出口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已切换为全局模式（全流量走代理）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已切换为规则模式（8 组精细分流）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已连接至 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ms）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConnectSideRail</name>
    <message>
        <source>OpenVPN 证书</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+ 导入 .ovpn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>暂未导入企业 .ovpn 证书</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已连接</source>
        <translation type="unfinished">Connected</translation>
    </message>
    <message>
        <source>连接</source>
        <translation type="unfinished">Connect</translation>
    </message>
    <message>
        <source>共享给同 Wi-Fi 设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已开启局域网共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已关闭局域网共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同 Wi-Fi 设备代理 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本机系统代理 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>后台持续保活</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已开启后台持续保活（关窗驻留 + 20 秒断线秒连）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已关闭后台自动巡检</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已暂停后台自动重连巡检</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭窗口不退出，每 20 秒巡检断线自动重连</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关窗驻留后台 · 已巡检 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 次</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · 自愈 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>最小化</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>收起到状态栏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级 v</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> →</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>检测中...</source>
        <translation type="unfinished">Checking...</translation>
    </message>
    <message>
        <source>检查自动更新</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Format</name>
    <message>
        <source>本地直连</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拦截广告</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>走代理专线</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>直接拦截</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>走代理出口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>走代理 / 桥接出口</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HeroNarrow</name>
    <message>
        <source>起点</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本机 + 局域网共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本机系统隧道</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全局模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>规则模式 (</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 组)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>中转</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>出口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上行</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HeroWide</name>
    <message>
        <source>实时下行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>实时上行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分流规则 →</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>调整桥接 →</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LinesScreen</name>
    <message>
        <source>全部</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AnyTLS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hysteria2 / TUIC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VLESS / Trojan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenVPN 证书</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全部节点 TCP 测速已更新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已连接至 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ms）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全部线路</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>搜索名称或地区...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测速</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入线路 / 证书</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未校验证书</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前使用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>暂未导入企业 OpenVPN (.ovpn) 证书，点击右上角即可导入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未找到匹配的线路</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>登录成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>账号登录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>登录后自动同步你的专属线路与剩余流量。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>邮箱账号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输入邮箱</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>登录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>▾ 高级：自定义服务器地址</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>▸ 高级：自定义服务器地址</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>高级：自定义服务器地址</source>
        <translation type="unfinished"></translation>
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
        <translation>Hide to status bar (keeps running)</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>已用流量</source>
        <translation>Data used</translation>
    </message>
    <message>
        <source>剩余 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 台</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PathCards</name>
    <message>
        <source>起点 · 我的设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本机 + 局域网共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本机系统代理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全局模式 · 全流量代理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>规则模式 · </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 组精细分流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第一步 · 中转加速</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第二步 · 最终出口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>直连出口节点</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RulesScreen</name>
    <message>
        <source>直连</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拦截</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>代理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · 命中 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已切换为：规则模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已切换为：全局模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>兜底策略：走代理出口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>兜底策略：白名单本地直连</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 已设为：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已删除规则 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自定义规则已添加</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分流规则</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新增规则</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>除局域网私有地址保留互通外，本机全部流量 100% 走当前代理或桥接出口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>国内网站与局域网直连满速，海外 / AI / 4K 流媒体走代理，追踪广告直接拦截</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输入网址或 IP 测去向，如 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试去向的网址或 IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试去向</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 大精细场景规则组（切回规则模式即生效）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 大精细场景规则组</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未命中默认：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>走代理出口 ▾</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>走本地直连 ▾</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 条明细 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关键字:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（已停用）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自定义精确规则（</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 条 · 最高优先级）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+ 新增规则</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TvLineTile</name>
    <message>
        <source>当前出口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>维护中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>建议桥接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按 OK 连接</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TvShellScreen</name>
    <message>
        <source>已切换：全局模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已切换：规则模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已开启两步桥接加速</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已改为单线直连</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>配对成功，已同步账户</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已生成最新 6 位手机配对码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电视已切换至 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 已切换策略</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>方向键移焦 · OK 确认</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · 剩余 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>返回桌面/触屏版</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已连接 · 后台持续保活中（OK 断开）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在握手探活...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未连接 · 按 OK 键立即开启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>桥接：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>直连：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下行 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上行 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分流模式：全局模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分流模式：规则模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按 OK 切换</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全机流量走海外出口，保留家庭局域网投屏互通</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>海外 4K 与 AI 走专线，国内影视直连并拦截广告</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>两步中转桥接：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已开启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已关闭</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK 开关</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>经 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 加速至 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未设置中转线路</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>手机免打字配对同步</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>手机打开 /pair 输入右侧 6 位码</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按 OK 生成 6 位码，手机打开 /pair 同步</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发现新版本 v</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本自动更新 · v</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按 OK 升级</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按 OK 检测</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SHA-256 校验包已就绪，按 OK 自动下载安装</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>后台自动检测新版 TV 安装包并一键升级</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>专线节点 (</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>精细分流规则 (</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 组)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 条规则）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · 按 OK 切换</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateBanner</name>
    <message>
        <source>发现新版本 v</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级中...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>立即升级并重启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级进度</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZalvoEditLineDialog</name>
    <message>
        <source>编辑线路信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>线路信息已保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>线路名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>简短用途备注</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>协议：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · 地址：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · 摘要：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存修改</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZalvoImportDialog</name>
    <message>
        <source>导入线路或 OpenVPN 证书</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>线路已导入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>东京公司内网.ovpn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择 OpenVPN (.ovpn) 证书文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenVPN 证书 (*.ovpn *.conf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入 .ovpn 证书文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择本地 OpenVPN 配置文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>或直接粘贴线路链接 / 证书内容</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>填入示例证书</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>粘贴 anytls://、hysteria2://、tuic://、vless://、trojan:// 或 .ovpn 文本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>线路链接或证书内容</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备注名称（选填）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>立即导入</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZalvoLineRow</name>
    <message>
        <source>连接</source>
        <translation type="unfinished">Connect</translation>
    </message>
    <message>
        <source>连接 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>编辑</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>编辑 %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZalvoRuleActionPill</name>
    <message>
        <source>代理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>直连</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拦截</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 · 分流动作</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分流动作</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZalvoSegmentedMode</name>
    <message>
        <source>规则模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全局模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分流模式</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZalvoSinglePeakChart</name>
    <message>
        <source>近 14 天每日流量</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 最高</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>今天</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZalvoStatusBarManager</name>
    <message>
        <source>Quorvane v%1 · 未连接</source>
        <translation>Quorvane v%1 · Not connected</translation>
    </message>
    <message>
        <source>Quorvane 状态栏控制</source>
        <translation>Quorvane status bar controls</translation>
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
        <translation>Show main window</translation>
    </message>
    <message>
        <source>最小化到程序坞</source>
        <translation>Minimize to Dock</translation>
    </message>
    <message>
        <source>收起到状态栏（隐藏窗口）</source>
        <translation>Hide to status bar (hide window)</translation>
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
    <name>quorvanectl</name>
    <message>
        <source>未知命令: %1</source>
        <translation>Unknown command: %1</translation>
    </message>
</context>
</TS>
