pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// The seasons of one series on the left, the episodes of the highlighted season in a grid
// on the right. Tab switches the column the arrows move in.
BackgroundWidget {
    id: page
    objectName: "seriesSeasonScreen"
    focus: true

    property var content
    readonly property alias controller: ctl
    readonly property alias seasonList: seasonList
    readonly property alias episodeGrid: grid
    readonly property bool isFullScreen: App.util.isFullScreen(page.height)

    SeriesSeasonController {
        id: ctl
        content: page.content
        onCloseRequested: if (page.StackView.view) page.StackView.view.pop()
        // Only from the page on top: a double click opens one player.
        onOpenPlayer: episode => {
            if (page.StackView.status === StackView.Active)
                page.StackView.view.push(playerScreen, {type: 1 /* episod */, content: episode})
        }
        onGridToTop: (delayMs, durationMs) => {
            gridTop.duration = durationMs
            gridTopDelay.interval = Math.max(1, delayMs)
            gridTopDelay.restart()
        }
        onSeasonListTo: index => {
            seasonScroll.stop()
            seasonScroll.to = page.clampedY(seasonList, seasonList.originY + index * 60)
            seasonScroll.start()
        }
        onGridTowards: index => {
            gridScroll.stop()
            const row = Math.floor(index / page.columns)
            gridScroll.to = page.clampedY(grid, grid.originY + row * grid.cellHeight)
            gridScroll.start()
        }
    }
    // On top again: the player opened from here has closed.
    StackView.onActivated: {
        ctl.playerClosed()
        page.forceActiveFocus()
    }
    Keys.onPressed: event => {
        if (ctl.handleKey(event.key))
            event.accepted = true
    }

    readonly property int columns: page.isFullScreen ? 5 : 4
    // A content position that the view can show: not past its end.
    function clampedY(view: Flickable, y: real): real {
        const last = view.originY + Math.max(0, view.contentHeight - view.height)
        return Math.max(view.originY, Math.min(y, last))
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 70
        BackBtn {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            // Tab belongs to the columns here.
            activeFocusOnTab: false
            onPressed: ctl.goBack()
        }
        Text {
            objectName: "seriesTitle"
            anchors.left: backButton.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: ctl.title
            font: App.fonts.titleLarge
            color: App.fonts.textColor
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16

        ListView {
            id: seasonList
            objectName: "seasonList"
            width: (body.width - 16) / 4
            height: body.height
            clip: true
            model: ctl.seasons
            delegate: SeasonItem {
                required property int index
                required title
                required countText
                width: ListView.view.width
                isSelected: index === ctl.seasonIndex
                onTap: ctl.selectSeason(index)
            }
            NumberAnimation {
                id: seasonScroll
                target: seasonList
                property: "contentY"
                duration: 200
                easing.type: Easing.InOutCubic
            }
        }
        // Which column the arrows move in.
        Rectangle {
            anchors.fill: ctl.focusOnSeasons ? seasonList : grid
            anchors.margins: -3
            color: "transparent"
            border.width: 2
            border.color: Colors.focus
            visible: page.activeFocus
        }

        GridView {
            id: grid
            objectName: "episodeGrid"
            anchors.left: seasonList.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            height: body.height
            clip: true
            cellWidth: width / page.columns
            cellHeight: tileMetrics.height + 10
            model: ctl.episodes
            delegate: EpisodItem {
                required property int index
                required title
                required icon
                required progress
                width: grid.cellWidth - 10
                isSelected: index === ctl.episodeIndex
                onTap: ctl.selectEpisod(index)
            }
            NumberAnimation {
                id: gridScroll
                target: grid
                property: "contentY"
                duration: 800
                easing.type: Easing.InOutCubic
            }
            NumberAnimation {
                id: gridTop
                target: grid
                property: "contentY"
                easing.type: Easing.InOutCubic
            }
        }
        // A tile measured once: every tile is as high.
        EpisodItem {
            id: tileMetrics
            visible: false
            width: 100
        }
    }

    Timer {
        id: gridTopDelay
        onTriggered: {
            gridScroll.stop()
            gridTop.to = grid.originY
            gridTop.start()
        }
    }

    Component {
        id: playerScreen
        PlayerScreen {}
    }
}
