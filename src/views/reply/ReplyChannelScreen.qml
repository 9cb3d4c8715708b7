pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// Catch-up, second page: the archived channels of one category, two columns.
BackgroundWidget {
    id: page
    objectName: "replyChannelScreen"
    focus: true

    property string categoryId
    property string categoryTitle
    // The category's archived channels, as its row computed them.
    property var channels

    ReplyChannelController {
        id: ctl
        channels: page.channels
        onCloseRequested: if (page.StackView.view) page.StackView.view.pop()
    }

    // On top again: the keys come here first (Escape, Tab).
    StackView.onActivated: page.forceActiveFocus()
    Keys.onEscapePressed: ctl.goBack()

    ReplyHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: page.categoryTitle
        isFirstSearch: false
        onBack: ctl.goBack()
    }

    GridView {
        id: grid
        objectName: "channelGrid"
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.bottom: parent.bottom
        cellWidth: width / 2
        cellHeight: 70
        clip: true
        model: ctl.shown
        delegate: ReplyChannelItem {
            id: row
            required property int index
            width: grid.cellWidth - 10
            // Tab may land on a row at the edge: keep it in view.
            onActiveFocusChanged: if (activeFocus) grid.positionViewAtIndex(row.index, GridView.Contain)
            // Only from the page on top: a double click opens one page.
            onOpenPrograms: (channel, programs) => {
                if (page.StackView.status === StackView.Active)
                    page.StackView.view.push(programScreen, { channel: channel, programs: programs })
            }
        }
    }

    Component {
        id: programScreen
        ReplyProgramScreen {}
    }
}
