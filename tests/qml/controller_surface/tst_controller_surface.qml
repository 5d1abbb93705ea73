import QtQuick
import QtTest
import Quorvane
import QuorvaneTest

// The controller as a screen sees it: read-only state, commands that can be awaited.
TestCase {
    id: testCase
    name: "ControllerSurface"

    // This test file's controller (a fresh one for each file's engine).
    readonly property QtObject controller: Controller

    // Every property a screen may bind to. The loop below also covers any the object lists
    // that are not named here.
    readonly property var stateProperties: [
        "isLoggedIn", "tvMode", "apiBaseUrl", "lastMessage", "tvPairCode", "tunnelState",
        "stayConnected", "connectedSeconds", "localPort", "lastLatencyMs", "keepAliveEnabled",
        "keepAliveCount", "selfHealCount", "autoUpdateEnabled", "updateStage", "updateProgress",
        "updateMessage", "routeMode", "finalAction", "activeLineId", "downRate", "upRate",
        "reconnectQueued", "patrolRunning", "patrolFailures", "downloadBytes", "uploadBytes",
        "user", "bridge", "updateInfo", "lineModel", "groupModel", "customRuleModel",
        "deviceModel", "appVersion", "demoEmail", "demoPassword", "tvFriendlyLineFrom", "tvFriendlyLineTo"
    ]
    readonly property var gadgetKeys: ({
        "user": ["email", "plan", "usedGb", "quotaGb", "deviceLimit", "expiresAt", "remainGb",
                 "usageRatio"],
        "bridge": ["enabled", "entryId", "exitId", "lanShare", "lanPort", "lanGateway"],
        "updateInfo": ["valid", "latestVersion", "hasUpdate", "notes", "fileName", "downloadUrl",
                       "fallbackUrl", "sha256", "sizeBytes", "sizeLabel"]
    })

    function otherValue(old) {
        switch (typeof old) {
        case "boolean": return !old
        case "number": return old + 7
        case "string": return old + "x"
        default: return "x"
        }
    }

    // A comparable form: plain values as they are, gadgets and lists by their content.
    function snapshot(value, keys) {
        if (keys) {
            var out = {}
            for (var i = 0; i < keys.length; ++i)
                out[keys[i]] = value[keys[i]]
            return JSON.stringify(out)
        }
        if (typeof value === "object" && value !== null && !(value instanceof QtObject))
            return JSON.stringify(value)
        return value
    }

    function assignedNames() {
        // QObject's own objectName stays writable; it is no state of the controller.
        var names = stateProperties.slice()
        for (var key in controller) {
            if (key === "objectName" || names.indexOf(key) >= 0)
                continue
            if (typeof controller[key] === "function")
                continue
            names.push(key)
        }
        return names
    }

    function test_everyPropertyIsReadOnly() {
        var names = assignedNames()
        verify(names.length >= stateProperties.length)
        for (var i = 0; i < names.length; ++i) {
            var name = names[i]
            verify(name in controller, name + " is missing")
            var keys = gadgetKeys[name]
            var before = snapshot(controller[name], keys)
            var refused = false
            try {
                controller[name] = otherValue(controller[name])
            } catch (e) {
                refused = true
            }
            compare(snapshot(controller[name], keys), before, name + " changed from QML")
            if (!keys)
                continue
            // A field of a record cannot be written through the property either.
            for (var k = 0; k < keys.length; ++k) {
                try {
                    controller[name][keys[k]] = otherValue(controller[name][keys[k]])
                } catch (e) {
                }
            }
            compare(snapshot(controller[name], keys), before, name + " changed through a field")
        }
        // The one the layers issue names: the tunnel reload was skipped this way.
        compare(controller.routeMode, "rule")
    }

    function test_recordsAreReadable() {
        compare(controller.user.email, controller.demoEmail)
        compare(controller.user.plan, "Pro 套餐")
        fuzzyCompare(controller.user.remainGb, 357.2, 1e-9)
        compare(controller.bridge.entryId, "builtin_3")
        compare(controller.bridge.lanPort, 7890)
        compare(controller.updateInfo.valid, false)
        compare(controller.updateInfo.sizeLabel, "")
        compare(controller.tvFriendlyLineFrom.length > 0, true)
    }

    function test_modelsFeedDelegates() {
        var repeater = createTemporaryQmlObject(
            "import QtQuick; Repeater { model: controller.lineModel; delegate: Item {"
            + " required property string scheme; required property bool isOvpn;"
            + " required property string hostPort; required property string latencyText } }",
            testCase)
        compare(repeater.count, controller.lineModel.count)
        compare(repeater.itemAt(1).scheme, "hysteria2")
        compare(repeater.itemAt(1).isOvpn, false)
        compare(repeater.itemAt(1).hostPort, controller.lineModel.get(1).hostPort)
        var first = repeater.itemAt(0)
        controller.updateLineMeta(controller.lineModel.get(0).id, "改名", "")
        // The row changed in place: the same delegate, now with the new name.
        compare(repeater.itemAt(0), first)
        compare(controller.lineModel.get(0).name, "改名")
        compare(controller.groupModel.count, 8)
        compare(controller.customRuleModel.get(0).id, "cr_1")
        compare(controller.deviceModel.get(0).isCurrent, true)
    }

    function test_queriesAndSyncCommands() {
        compare(controller.findLine("builtin_5").id, "builtin_5")
        compare(controller.findLine("nope").id, controller.enabledLines()[0].id)
        compare(controller.activeExitLine().id, "builtin_6")
        compare(controller.activeExitLine().isActive, true)
        compare(controller.activeEntryLine().id, "builtin_3")
        compare(controller.activeEntryLine().isEntry, true)
        compare(controller.primaryOvpnLine(), null)
        var line = controller.findLine("builtin_3")
        compare(line.scheme, "hysteria2")
        compare(line.isOvpn, false)
        compare(line.hostPort, line.host + ":" + line.port)
        compare(line.secret, undefined)
        compare(line.hasCredential, true)
        compare(controller.formatRate(2048), "2.0 KB/s")
        var routed = controller.testRoutingTarget("192.168.31.7")
        compare(routed.action, "direct")
        verify(routed.explanation.length > 0)
        compare(controller.addCustomRule("proxy", "", "  ", "DOMAIN"),
                "请输入域名、关键字、IP 网段或端口")
        controller.setRouteMode("global")
        compare(controller.routeMode, "global")
        controller.setRouteMode("rule")
    }

    // A binding on a line value is re-evaluated by the command that changes the line.
    function test_lineValuesBind() {
        var view = createTemporaryQmlObject(
            "import QtQuick; QtObject { property string entryName: controller.entryLine.name;"
            + " property string exitId: controller.exitLine.id; property var ovpn: controller.ovpnLine }",
            testCase)
        var name = controller.activeEntryLine().name
        var note = controller.activeEntryLine().note
        compare(view.entryName, name)
        compare(view.exitId, controller.activeExitLine().id)
        compare(view.ovpn, null)
        controller.updateLineMeta(controller.bridge.entryId, "入口改名", "")
        compare(view.entryName, "入口改名")
        controller.updateLineMeta(controller.bridge.entryId, name, note)
        compare(view.entryName, name)
    }

    function test_asynchronousCommandsResolve() {
        var result = {}
        controller.login("not-an-address", "secret1", "").then(function (text) {
            result.login = text
        })
        tryCompare(result, "login", "请输入正确的邮箱", 5000)

        controller.setBridgeEnabled(false)
        controller.connect().then(function (ok) { result.connected = ok })
        tryCompare(result, "connected", true, 5000)
        compare(controller.tunnelState, Zalvo.TunnelState.connected)

        controller.disconnect().then(function () { result.disconnected = true })
        tryCompare(result, "disconnected", true, 5000)
        compare(controller.tunnelState, Zalvo.TunnelState.disconnected)

        controller.checkForUpdate(true).then(function (info) { result.update = info })
        tryVerify(function () { return "update" in result }, 10000)
        compare(result.update, null) // nothing answers here, so the check failed
        compare(controller.updateStage, Zalvo.UpdateStage.error)

        controller.trySyncFromServer("a@b.test", "secret1").then(function (outcome) {
            result.sync = outcome
        })
        tryVerify(function () { return "sync" in result }, 10000)
        compare(result.sync.signedIn, false)
        verify(result.sync.error.length > 0)
    }
}
