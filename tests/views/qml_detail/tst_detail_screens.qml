import QtQuick
import QtQuick.Controls
import QtTest
import Vantri

// The detail and seasons pages in a page stack: a held Enter opens one page, Escape goes
// back through the series state, the arrows scroll the season list, and a saved progress
// shows on its episode.
Item {
    id: root
    width: 1280
    height: 720

    Component {
        id: stackComponent
        StackView {
            anchors.fill: parent
            initialItem: Item { objectName: "below" }
        }
    }
    Component {
        id: detailPage
        ContentDetailScreen {}
    }

    TestCase {
        name: "DetailScreens"
        when: windowShown

        function openDetail(type, content) {
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(detailPage, {contentType: type, content: content})
            tryCompare(stack, "busy", false)
            const page = stack.currentItem
            tryVerify(() => page.activeFocus)
            return page
        }

        function cleanup() {
            App.episods.clear()
            wait(20)
        }

        function test_movieShowsTheRecordWithoutARequest() {
            const page = openDetail(0, fixtures.movie("abc"))
            verify(!findChild(page, "loading").visible)
            verify(findChild(page, "trailerButton").visible)
            compare(findChild(page, "ratingText").text, "3.5")
            compare(findChild(page, "title").text, "Movie 7")
            const noTrailer = openDetail(0, fixtures.movie(""))
            verify(!findChild(noTrailer, "trailerButton").visible)
        }

        function test_favoriteButtonFollows() {
            const page = openDetail(0, fixtures.movie(""))
            const button = findChild(page, "favoriteButton")
            const title = findChild(button, "buttonTitle")
            compare(title.text, "Add Favorite")
            mouseClick(button)
            compare(title.text, "Remove Favorite")
            compare(App.util.toasts.text, "Added to favorite")
            mouseClick(button)
            compare(title.text, "Add Favorite")
            tryCompare(App.util.toasts, "text", "Remvoed from favoriate")
        }

        function test_heldEnterOpensOnePlayer() {
            const page = openDetail(0, fixtures.movie(""))
            const stack = page.StackView.view
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            tryCompare(stack, "busy", false)
            compare(stack.depth, 3)
            verify(stack.currentItem instanceof PlayerScreen)
            stack.pop()
            tryCompare(stack, "busy", false)
            tryVerify(() => page.controller.canNavigate)
        }

        function test_seriesThereAndBack() {
            const page = openDetail(2, fixtures.series(20))
            const stack = page.StackView.view
            verify(!findChild(page, "loading").visible)
            tryCompare(App.episods, "status", 2) // LOADED, with the parsed seasons
            keyClick(Qt.Key_Enter)
            keyClick(Qt.Key_Enter)
            tryCompare(stack, "busy", false)
            compare(stack.depth, 3)
            const seasons = stack.currentItem
            verify(seasons instanceof SeriesSeasonScreen)
            tryVerify(() => seasons.activeFocus)
            compare(findChild(seasons, "seriesTitle").text, "Parsed show")
            compare(seasons.seasonList.count, 20)
            compare(seasons.episodeGrid.count, 3)
            // A window: four columns.
            compare(seasons.episodeGrid.cellWidth, seasons.episodeGrid.width / 4)

            // Season 3 by the keys: season 2 heads the list. (A selection lands 10 ms after
            // it is sent, sooner than a key repeats.)
            for (let season = 1; season <= 3; ++season) {
                keyClick(Qt.Key_Right)
                tryCompare(App.episods, "selectedSeasonIndex", season)
            }
            tryCompare(seasons.seasonList, "contentY", seasons.seasonList.originY + 2 * 60)
            compare(seasons.seasonList.indexAt(10, seasons.seasonList.contentY + 5), 2)

            // Escape: back to the detail page, and the series starts again at season 0.
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem, page)
            tryCompare(App.episods, "selectedSeasonIndex", 0)
            tryVerify(() => page.controller.canNavigate && page.activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.seasonList.contentY, stack.currentItem.seasonList.originY)
            compare(App.episods.selectedSeasonIndex, 0)
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "busy", false)

            // Escape on the detail page empties the series state and closes the page.
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "busy", false)
            compare(stack.depth, 1)
            compare(App.episods.status, 0) // INIT
        }

        function test_savedProgressShows() {
            const page = openDetail(2, fixtures.series(1))
            const stack = page.StackView.view
            tryCompare(App.episods, "status", 2)
            keyClick(Qt.Key_Return)
            tryCompare(stack, "busy", false)
            const grid = stack.currentItem.episodeGrid
            tryCompare(grid, "count", 3)
            const bar = findChild(grid.itemAtIndex(1), "progressBar")
            compare(bar.width, 0)
            // What the episode player does when the user leaves half-way.
            App.episods.addToContinueEpisods("s1:e1-2", 0.5)
            tryVerify(() => bar.width > 0)
            compare(findChild(grid.itemAtIndex(0), "progressBar").width, 0)
        }
    }
}
