import QtQuick
import QtTest
import Quorvane
import QuorvaneTest

// The login screen inside the shell, against devbackend (demo@quorvane.test / quorvane-dev).
TestCase {
    id: tc
    name: "Login"
    width: 1160
    height: 760
    visible: true
    when: windowShown

    Component {
        id: appComponent
        QuorvaneApp { width: 1160; height: 760 }
    }

    function cleanup() {
        Rig.setBackendFaults({});
    }

    // A signed-out shell; `settings` as for Rig.makeController.
    function openLogin(settings) {
        const c = Rig.makeController(settings || {});
        Rig.setLoggedIn(c, false);
        const app = createTemporaryObject(appComponent, tc, { controller: c });
        verify(findChild(app, "loginScreen"));
        return app;
    }
    function field(app, name) {
        return findChild(app, name);
    }
    // Types over what the field holds, key by key.
    function type(f, text) {
        mouseClick(f);
        f.selectAll();
        keyClick(Qt.Key_Backspace);
        for (const ch of text)
            keyClick(ch);
        compare(f.text, text);
    }
    function pressLogin(app) {
        mouseClick(findChild(app, "loginButton"));
    }
    function errorShown(app) {
        const e = findChild(app, "errorText");
        return e && e.visible ? e.text : "";
    }

    function test_prefill_data() {
        return [
            { tag: "demo settings", email: "demo@quorvane.test", password: "quorvane-dev" },
            { tag: "empty demo settings", email: "", password: "" },
        ];
    }
    function test_prefill(data) {
        const app = openLogin({ demoEmail: data.email, demoPassword: data.password });
        compare(field(app, "emailField").text, data.email);
        compare(field(app, "passwordField").text, data.password);
        compare(field(app, "apiField").text, Rig.backendUrl);
        // The password shows as dots, and nothing substitutes what is typed.
        compare(field(app, "passwordField").echoMode, TextInput.Password);
        compare(field(app, "passwordField").passwordCharacter, "•");
        compare(field(app, "emailField").placeholderText, "输入邮箱");
        compare(field(app, "passwordField").placeholderText, "输入密码");
        verify(!field(app, "apiField").visible);
    }

    function test_outcomes_replace_each_other() {
        const app = openLogin();
        const email = field(app, "emailField");
        const password = field(app, "passwordField");
        // Each attempt's text replaces the previous one; the fields keep what was typed.
        const steps = [
            ["not-an-address", "quorvane-dev", "请输入正确的邮箱"],
            ["demo@quorvane.test", "12345", "密码至少 6 位"],
            ["demo@quorvane.test", "wrong-password", "backend"],
        ];
        for (const [e, p, expected] of steps) {
            type(email, e);
            type(password, p);
            pressLogin(app);
            if (expected === "backend") {
                tryVerify(() => errorShown(app) !== "" && errorShown(app) !== "密码至少 6 位",
                          10000);
            } else {
                tryCompare(findChild(app, "errorText"), "text", expected);
            }
            verify(Qt.colorEqual(findChild(app, "errorText").color, ZalvoTokens.error));
            compare(email.text, e);
            compare(password.text, p);
            compare(app.topLevel, "login");
        }
        type(password, "quorvane-dev");
        pressLogin(app);
        tryCompare(app, "topLevel", "main", 10000);
        compare(app.toastText, "登录成功");
        verify(findChild(app, "toast").visible);
    }

    function test_button_stays_enabled_and_old_error_stays_while_signing_in() {
        const app = openLogin();
        type(field(app, "emailField"), "nobody");
        pressLogin(app);
        tryCompare(findChild(app, "errorText"), "text", "请输入正确的邮箱");
        verify(Rig.setBackendFaults({ login: { delayMs: 1500 } }));
        type(field(app, "emailField"), "demo@quorvane.test");
        type(field(app, "passwordField"), "quorvane-dev");
        pressLogin(app);
        const button = findChild(app, "loginButton");
        verify(button.enabled);
        compare(button.opacity, 1);
        compare(errorShown(app), "请输入正确的邮箱"); // not cleared when the attempt starts
        tryCompare(app, "topLevel", "main", 10000);
    }

    function test_advanced_address_kept_and_used() {
        // The controller starts on an address nobody answers at.
        const app = openLogin({ apiBaseUrl: "http://127.0.0.1:9" });
        const link = findChild(app, "advancedLink");
        const api = field(app, "apiField");
        compare(api.text, "http://127.0.0.1:9");
        compare(link.text, "▸ 高级：自定义服务器地址");
        mouseClick(link);
        compare(link.text, "▾ 高级：自定义服务器地址");
        verify(api.visible);
        type(api, Rig.backendUrl);
        // Collapsed again: the text stays and is what the next sign-in uses.
        mouseClick(link);
        verify(!api.visible);
        compare(api.text, Rig.backendUrl);
        type(field(app, "emailField"), "demo@quorvane.test");
        type(field(app, "passwordField"), "quorvane-dev");
        pressLogin(app);
        tryCompare(app, "topLevel", "main", 10000);
        compare(app.controller.apiBaseUrl, Rig.backendUrl);

        // A later login screen offers the address in use when it opens.
        mouseClick(findChild(app, "logoutLink"));
        compare(app.topLevel, "login");
        compare(field(app, "apiField").text, Rig.backendUrl);
        verify(!field(app, "apiField").visible);
    }

    // A release build keeps the password off plain HTTP to another machine: the screen says why
    // and stays. 0.0.0.0 reaches devbackend here while counting as a network address.
    function test_plain_http_custom_server_refused_in_release() {
        const app = openLogin({ apiBaseUrl: "http://127.0.0.1:9", plainHttpServers: false });
        mouseClick(findChild(app, "advancedLink"));
        type(field(app, "apiField"), Rig.backendUrl.replace("127.0.0.1", "0.0.0.0"));
        type(field(app, "emailField"), "demo@quorvane.test");
        type(field(app, "passwordField"), "quorvane-dev");
        pressLogin(app);
        tryCompare(findChild(app, "errorText"), "text", "自定义服务器地址必须以 https:// 开头，密码未发送", 10000);
        compare(app.topLevel, "login");
        compare(app.controller.apiBaseUrl, "http://127.0.0.1:9");
        // This machine's own backend is still fine in clear.
        type(field(app, "apiField"), Rig.backendUrl);
        pressLogin(app);
        tryCompare(app, "topLevel", "main", 10000);
    }

    function test_card_fits_and_scrolls_when_low() {
        const app = openLogin();
        const card = findChild(app, "loginCard");
        compare(card.width, 396);
        app.width = 360;
        compare(card.width, 360 - 32);
        app.height = 300;
        const flick = card.parent.parent;
        verify(flick.contentHeight > flick.height);
        // The button can be scrolled to.
        flick.contentY = flick.contentHeight - flick.height;
        const button = findChild(app, "loginButton");
        const y = button.mapToItem(app, 0, 0).y;
        verify(y >= 0 && y + button.height <= app.height, "button at " + y);
    }
}
