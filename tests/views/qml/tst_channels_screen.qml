import QtQuick
import QtTest
import Vantri

// The live TV page driven like a user would: the default category, the keyboard from row
// to preview to full window and back, the no-signal picture of a dead address, Escape in the
// catch-up popup, what an empty category records, the favourite button and the channel
// search.
Item {
    id: root
    width: 1280
    height: 720

    Component {
        id: channelsComponent
        ChannelsScreen { anchors.fill: parent }
    }

    TestCase {
        name: "ChannelsScreen"
        when: windowShown

        function initTestCase() {
            App.content.loadContents(String(samplePlaylistUrl))
            tryCompare(App.content, "status", 2, 5000) // LOADED
        }
        function init() {
            App.content.selectContent(true, -1)
            App.content.clearSearch(true)
        }

        function test_keyboardFromRowToFullWindowAndBack() {
            const page = createTemporaryObject(channelsComponent, root)
            waitForRendering(page)
            const channels = page.controller
            // No category chosen: the first real one is listed, no row highlighted.
            compare(channels.selectedCategoryIndex, -1)
            compare(channels.channelTitle, "News 0")
            const list = findChild(page, "channelList")
            compare(list.count, 3)
            tryVerify(() => list.activeFocus)

            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(channels.channelTitle, "News 1")
            compare(channels.selectedChannelIndex, 1)
            verify(!channels.showFullPlayer)
            const player = page.player
            verify(player.width < page.width / 2)

            // Enter on the playing row: the same player fills the page.
            keyClick(Qt.Key_Return)
            verify(channels.showFullPlayer)
            tryCompare(player, "width", page.width)
            tryVerify(() => player.overlay && player.overlay.activeFocus)
            // The sample addresses are dead: the no-signal picture, no crash.
            tryVerify(() => findChild(player, "noSignal").visible, 20000)

            // Escape closes one layer: full window first, then the page would go.
            keyClick(Qt.Key_Escape)
            verify(!channels.showFullPlayer)
            tryVerify(() => player.width < page.width / 2)
            verify(channels.canGoBack)
            tryVerify(() => list.activeFocus)
            keyClick(Qt.Key_Escape)
            verify(!channels.canGoBack)
            compare(App.content.selectedCategoryIndex, -1)
        }

        // Escape in the catch-up popup closes the popup only; the next one leaves the page.
        function test_escapeInTheCatchUpPopup() {
            const page = createTemporaryObject(channelsComponent, root)
            waitForRendering(page)
            const channels = page.controller
            const popup = page.catchUpPopup
            popup.open()
            tryVerify(() => popup.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popup.visible)
            verify(channels.canGoBack)
            compare(App.content.selectedCategoryIndex, -1)
            tryVerify(() => findChild(page, "channelList").activeFocus)
            keyClick(Qt.Key_Escape)
            verify(!channels.canGoBack)
        }

        // Nothing plays on an empty category, so nothing is recorded as viewed; the first
        // channel shown after it is.
        function test_emptyCategoryThenAChannel() {
            App.content.selectContent(true, 1) // favorites: none
            const page = createTemporaryObject(channelsComponent, root)
            waitForRendering(page)
            const channels = page.controller
            verify(!channels.hasChannel)
            const viewed = App.content.categoryCount(3, "recent")
            channels.selectCategory(5) // Documentary
            const list = findChild(page, "channelList")
            tryCompare(list, "count", 3)
            channels.selectChannel(2)
            compare(channels.channelTitle, "Documentary 2")
            tryVerify(() => App.content.categoryCount(3, "recent") === viewed + 1, 15000)
        }

        function test_favouriteButtonAndSearch() {
            const page = createTemporaryObject(channelsComponent, root)
            waitForRendering(page)
            const channels = page.controller
            const button = findChild(page, "favoriteButton")
            compare(button.title, "Add Favorite")
            mouseClick(button)
            tryCompare(button, "title", "Remove Favorite")
            mouseClick(button)
            tryCompare(button, "title", "Add Favorite")

            // The search field filters the channels of the listed category.
            App.content.searchTitle(true, "news 2")
            const list = findChild(page, "channelList")
            tryCompare(list, "count", 1)
            App.content.clearSearch(true)
            tryCompare(list, "count", 3)
        }
    }
}
