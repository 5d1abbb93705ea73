pragma ComponentBehavior: Bound

import QtQuick
import Quorvane
import "../../controls/Format.js" as Format

// How long the tunnel has been up, as hh:mm:ss in equal-width digits.
ZalvoText {
    required property ZalvoController controller
    objectName: "clock"
    role: ZalvoText.Figure
    text: Format.clock(controller.connectedSeconds)
    font.weight: Font.DemiBold
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
