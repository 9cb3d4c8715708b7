pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// Catch-up, third page: the archived programmes of one channel, one day at a time.
BackgroundWidget {
    id: page
    objectName: "replyProgramScreen"
    focus: true

    property var channel
    property var programs
    // The page a programme plays in; given the channel.
    property Component playerPage: replyPlayerPage

    ReplyProgramController {
        id: ctl
        channel: page.channel
        programs: page.programs
        onScrollToTop: scrollToTop.restart()
        // Only from the page on top: a double click opens one player.
        onOpenPlayer: if (page.StackView.status === StackView.Active)
                          page.StackView.view.push(page.playerPage, { channel: page.channel })
        onCloseRequested: if (page.StackView.view) page.StackView.view.pop()
    }

    // On top again: the player page opened from here has closed, and the keys come here.
    StackView.onActivated: {
        ctl.playerClosed()
        page.forceActiveFocus()
    }
    Keys.onEscapePressed: ctl.goBack()

    ReplyHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: ctl.title
        hasSearch: false
        onBack: ctl.goBack()
    }

    ListView {
        id: dayStrip
        objectName: "dayStrip"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        height: 48
        orientation: ListView.Horizontal
        spacing: 10
        clip: true
        model: ctl.days
        delegate: NormalBtn {
            required property int index
            required property string modelData
            y: (ListView.view.height - height) / 2
            width: 150
            height: 40
            radius: 6
            title: modelData
            color: index === ctl.selectedDay ? Colors.green : Colors.dark
            onTap: ctl.selectDay(index)
        }
    }

    ListView {
        id: programList
        objectName: "programList"
        anchors.top: dayStrip.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 6
        clip: true
        model: ctl.dayPrograms
        delegate: ReplyProgramItem {
            required property int index
            width: ListView.view.width
            isSelected: index === ctl.selectedProgramIndex
            onTap: ctl.goToPlayer(index)
        }
        NumberAnimation {
            id: scrollToTop
            target: programList
            property: "contentY"
            to: programList.originY
            duration: 300
            easing.type: Easing.InOutQuad
        }
    }

    Component {
        id: replyPlayerPage
        ReplyPlayerPage {}
    }
}
