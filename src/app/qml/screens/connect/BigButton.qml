pragma ComponentBehavior: Bound

import QtQuick
import Quorvane

// Connect or disconnect; inert while the tunnel is being set up.
ZalvoButton {
    id: big
    required property ConnectScreenState screenState
    property bool narrowForm: false
    objectName: "bigButton"
    variant: ZalvoButton.Primary
    insets: 22
    label: screenState.connected ? qsTr("断开连接")
                                 : screenState.connecting ? (narrowForm ? qsTr("握手探活...") : qsTr("正在握手..."))
                                                          : qsTr("一键连接")
    icon.source: screenState.connected ? ZalvoTokens.icon("power") : screenState.connecting ? "" : ZalvoTokens.icon("zap")
    pressAction: screenState.connecting ? null : () => big.screenState.toggleTunnel()
}
