import QtQuick
import QtQuick.Controls
import Vantri

// A catch-up programme played full-window with its own player. The player steps through
// the day's programmes of the content state itself, so its skip needs no handler here.
FocusScope {
    id: page
    objectName: "replyPlayerPage"
    property var channel: null

    Component.onCompleted: forceActiveFocus()

    ChannelPlayer {
        anchors.fill: parent
        focus: true
        player: null
        isProgram: true
        channel: page.channel
        onBack: if (page.StackView.view) page.StackView.view.pop()
    }
}
