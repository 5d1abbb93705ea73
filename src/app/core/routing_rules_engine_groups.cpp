#include "core/routing_rules_engine.h"

// The eight built-in scene groups. The lists are deployment data: the web domains of the services
// each description names, matched as suffixes (a suffix also covers the domain itself).

namespace {

RuleGroupConfig group(const char *id, const QString &name, const QString &description,
                      const char *action, QStringList suffixes, QStringList keywords,
                      QStringList cidrs = {}) {
    RuleGroupConfig g;
    g.id = QLatin1String(id);
    g.name = name;
    g.description = description;
    g.action = QLatin1String(action);
    g.enabled = true;
    g.domainSuffix = std::move(suffixes);
    g.domainKeyword = std::move(keywords);
    g.ipCidr = std::move(cidrs);
    return g;
}

} // namespace

QList<RuleGroupConfig> RoutingRulesEngine::defaultGroups() {
    return {
        group("ai_services", QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "AI 与大模型服务")),
              QString::fromUtf8(QT_TRANSLATE_NOOP(
                  "ZalvoModels", "ChatGPT、Claude、Gemini、Cursor 等自动走代理/住宅出口")),
              "proxy",
              {"openai.com", "chatgpt.com", "oaistatic.com", "oaiusercontent.com", "anthropic.com",
               "claude.ai", "gemini.google", "deepmind.com", "cursor.com", "cursor.sh",
               "perplexity.ai", "mistral.ai", "huggingface.co", "poe.com", "midjourney.com"},
              {"openai", "anthropic", "chatgpt"}),
        group("streaming_tv",
              QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "4K 流媒体与客厅影音（TV 优选）")),
              QString::fromUtf8(QT_TRANSLATE_NOOP(
                  "ZalvoModels", "YouTube、Netflix、Disney+、Spotify、Twitch 高清视频流")),
              "proxy",
              {"youtube.com", "youtu.be", "googlevideo.com", "ytimg.com", "netflix.com",
               "netflix.net", "nflxvideo.net", "nflximg.net", "disneyplus.com", "disney-plus.net",
               "dssott.com", "bamgrid.com", "spotify.com", "scdn.co", "twitch.tv", "ttvnw.net",
               "hulu.com", "primevideo.com"},
              {"netflix", "googlevideo", "youtube"}),
        group("social_im",
              QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "国际通讯与社交平台")),
              QString::fromUtf8(QT_TRANSLATE_NOOP(
                  "ZalvoModels", "Telegram（含专用 IP 段）、WhatsApp、Discord、X、Instagram")),
              "proxy",
              {"telegram.org", "t.me", "telegram.me", "whatsapp.com", "whatsapp.net", "discord.com",
               "discord.gg", "discordapp.com", "x.com", "twitter.com", "twimg.com", "instagram.com",
               "facebook.com", "reddit.com", "linkedin.com"},
              {"telegram"},
              {"91.108.4.0/22", "91.108.8.0/22", "91.108.12.0/22", "91.108.16.0/22",
               "91.108.56.0/22", "149.154.160.0/20"}),
        group("dev_cloud",
              QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "开发者、代码库与云服务")),
              QString::fromUtf8(QT_TRANSLATE_NOOP(
                  "ZalvoModels", "GitHub、Docker、npm、PyPI、Crates、Vercel、AWS 镜像与接口")),
              "proxy",
              {"github.com", "githubusercontent.com", "gitlab.com", "docker.com", "docker.io",
               "ghcr.io", "npmjs.com", "npmjs.org", "pypi.org", "pythonhosted.org", "crates.io",
               "stackoverflow.com", "vercel.com", "amazonaws.com"},
              {"github"}),
        group("google_apple_intl",
              QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "Google 全系与海外办公服务")),
              QString::fromUtf8(QT_TRANSLATE_NOOP(
                  "ZalvoModels", "Google 搜索、Gmail、Google Play、Wikipedia、Notion、Figma")),
              "proxy",
              {"google.com", "googleapis.com", "gstatic.com", "googleusercontent.com", "gmail.com",
               "1e100.net", "wikipedia.org", "dropbox.com", "notion.so", "figma.com"},
              {"google"}),
        group("corp_intranet",
              QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "企业内网与 OpenVPN 专网段")),
              QString::fromUtf8(QT_TRANSLATE_NOOP(
                  "ZalvoModels", "企业内部域名（.internal / .corp）与办公私有子网自动路由")),
              "proxy", {"internal", "corp", "quorvane.lan"}, {}, {"10.10.0.0/16", "172.24.0.0/16"}),
        group(
            "cn_direct",
            QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "国内网站、视频、网银与局域网")),
            QString::fromUtf8(QT_TRANSLATE_NOOP(
                "ZalvoModels", "微信、淘宝、B站、抖音、爱优腾、国内网银与 .cn 域名本地直连不绕路")),
            "direct", {"cn",          "com.cn",     "gov.cn",       "edu.cn",         "qq.com",
                       "wechat.com",  "taobao.com", "tmall.com",    "jd.com",         "alipay.com",
                       "aliyun.com",  "baidu.com",  "bilibili.com", "douyin.com",     "iqiyi.com",
                       "youku.com",   "weibo.com",  "zhihu.com",    "163.com",        "sohu.com",
                       "meituan.com", "ele.me",     "mi.com",       "huaweicloud.com"},
            {"baidu", "alipay", "taobao", "bilibili"},
            {"127.0.0.0/8", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "100.64.0.0/10",
             "223.5.5.5/32"}),
        group("ad_privacy_block",
              QString::fromUtf8(QT_TRANSLATE_NOOP("ZalvoModels", "广告追踪与隐私遥测拦截")),
              QString::fromUtf8(QT_TRANSLATE_NOOP(
                  "ZalvoModels", "直接拦截常见网页弹窗广告、视频贴片追踪与恶意统计域名")),
              "reject",
              {"doubleclick.net", "googlesyndication.com", "googleadservices.com", "adnxs.com",
               "criteo.com", "scorecardresearch.com", "taboola.com", "outbrain.com"},
              {"adservice", "pagead2"}),
    };
}
