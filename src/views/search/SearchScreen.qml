pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// Search over the titles of one kind: the hits follow the query as it is typed, as a grid
// of cards; a card opens the channel in the live TV page or the movie or series in its
// detail page. Down or Tab leaves the box for the grid, the arrows move, Enter opens, Up
// from the first row goes back to the box.
BackgroundWidget {
    id: page
    objectName: "searchScreen"
    // A ContentsType value: channel, movie or series.
    property int contentType: -1
    // The card under the mouse or the keyboard; kept when the hits change.
    property int selectedIndex: -1
    // The pages a hit opens; tests put stand-ins here.
    property Component channelsPage: channelsComponent
    property Component detailPage: detailComponent
    readonly property alias controller: search
    readonly property bool isFullScreen: App.util.isFullScreen(height)
    readonly property int languageRevision: App.util.languageRevision
    // The page is on top again.
    signal reactivated()

    function push(component: Component, properties: var): bool {
        // Only from the page on top: a double click or a held key opens one page.
        if (!page.StackView.view || page.StackView.status !== StackView.Active)
            return false
        page.StackView.view.push(component, properties)
        return true
    }

    function hoverCard(index: int) {
        page.selectedIndex = index
        grid.currentIndex = index
    }

    SearchController {
        id: search
        contentType: page.contentType
        onCloseRequested: if (page.StackView.view) page.StackView.view.pop()
        onOpenChannels: page.push(page.channelsPage, {})
    }

    StackView.onActivated: {
        search.reopened()
        page.reactivated()
    }
    // The stack focuses the page: the keys go on to the box or the grid, whichever had them.
    onActiveFocusChanged: if (activeFocus) scope.forceActiveFocus()
    Component.onCompleted: scope.forceActiveFocus()

    FocusScope {
        id: scope
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: search.goBack()

        Item {
            id: topRow
            width: parent.width
            height: 80

            BackBtn {
                objectName: "backButton"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                onPressed: search.goBack()
            }
            SearchView {
                id: box
                objectName: "searchBox"
                anchors.centerIn: parent
                width: 600
                contentType: 5 // none
                isFilter: false
                iconFirst: false
                focus: true
                Keys.onDownPressed: event => grid.enter(event)
                Keys.onTabPressed: event => grid.enter(event)
            }
        }

        LoadProgressView {
            objectName: "loading"
            anchors.top: topRow.bottom
            anchors.topMargin: 40
            anchors.horizontalCenter: parent.horizontalCenter
            size: 80
            visible: search.loading
        }

        Text {
            id: heading
            objectName: "searchHeading"
            anchors.top: topRow.bottom
            anchors.left: parent.left
            anchors.leftMargin: 24
            visible: !search.loading
            text: {
                page.languageRevision // re-read on a language change
                return search.heading()
            }
            font: App.fonts.titleMedium
            color: App.fonts.textColor
        }

        GridView {
            id: grid
            objectName: "resultGrid"
            readonly property int columns: page.isFullScreen ? 7 : 6

            // From the box: into the grid at the selected card, when there is any.
            function enter(event: KeyEvent) {
                if (grid.count === 0) {
                    event.accepted = false
                    return
                }
                grid.currentIndex = page.selectedIndex >= 0 && page.selectedIndex < grid.count
                                    ? page.selectedIndex : 0
                page.selectedIndex = grid.currentIndex
                grid.forceActiveFocus()
            }
            function openCurrent() {
                const channel = grid.currentItem as SearchChannelItem
                const content = grid.currentItem as SearchContentItem
                if (channel)
                    channel.select()
                else if (content)
                    content.select()
            }

            anchors.top: heading.bottom
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.bottom: parent.bottom
            visible: !search.loading
            clip: true
            model: search.results
            cellWidth: width / columns
            cellHeight: (search.contentType === 3 ? (page.isFullScreen ? 100 : 80)
                                                  : (page.isFullScreen ? 200 : 180)) + 32 + 30
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: false
            currentIndex: -1
            // The keyboard moves the selection as the mouse does.
            onCurrentIndexChanged: if (activeFocus && currentIndex >= 0) page.selectedIndex = currentIndex
            Keys.onReturnPressed: grid.openCurrent()
            Keys.onEnterPressed: grid.openCurrent()
            Keys.onSpacePressed: grid.openCurrent()
            Keys.onUpPressed: event => {
                if (grid.currentIndex < grid.columns)
                    box.forceActiveFocus()
                else
                    event.accepted = false
            }
            Keys.onBacktabPressed: box.forceActiveFocus()

            delegate: search.contentType === 3 ? channelCard : contentCard
        }
    }

    Component {
        id: channelCard
        SearchChannelItem {
            id: cell
            required property int index
            required title
            required icon
            width: grid.cellWidth
            isSelected: cell.index === page.selectedIndex
            isFullScreen: page.isFullScreen
            needsPin: search.needsPin(cell.index)
            hasKeyFocus: grid.activeFocus && grid.currentIndex === cell.index
            onHover: page.hoverCard(cell.index)
            onGoToChannel: search.goToChannel(cell.index)
        }
    }
    Component {
        id: contentCard
        SearchContentItem {
            id: cell
            required property int index
            required title
            required icon
            required property var record
            width: grid.cellWidth
            contentType: search.contentType
            isSelected: cell.index === page.selectedIndex
            isFullScreen: page.isFullScreen
            needsPin: search.needsPin(cell.index)
            hasKeyFocus: grid.activeFocus && grid.currentIndex === cell.index
            onHover: page.hoverCard(cell.index)
            onOpenDetail: {
                if (!page.push(page.detailPage, {contentType: search.contentType,
                                                 content: cell.record}))
                    cell.canOpen = true
            }
            Connections {
                target: page
                function onReactivated() { cell.canOpen = true }
            }
        }
    }

    Component {
        id: channelsComponent
        ChannelsScreen {}
    }
    Component {
        id: detailComponent
        ContentDetailScreen {}
    }
}
