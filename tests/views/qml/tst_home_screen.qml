import QtQuick
import QtTest
import Vantri

// The home screen: arrows and clicks with their 300 ms timings, the panel fading in over
// the highlighted tile, keyboard-only use, and its pictures in both size sets.
Item {
    id: root
    width: 1280
    height: 720

    Component {
        id: homeComponent
        HomeScreen { anchors.fill: parent }
    }

    TestCase {
        name: "HomeScreen"
        when: windowShown

        function initTestCase() {
            App.content.loadContents(String(samplePlaylistUrl))
            tryCompare(App.content, "status", 2, 5000) // LOADED
        }

        function tile(home, index) {
            return findChild(home, "strip").itemAtIndex(index)
        }
        function panelOf(home, index) {
            return findChild(tile(home, index), "panel")
        }

        function test_rightArrowHighlightsFirstTileThenOpensItsPanel() {
            const home = createTemporaryObject(homeComponent, root)
            waitForRendering(home)
            const strip = findChild(home, "strip")
            compare(Math.round(tile(home, 0).x - strip.contentX), 0)
            mouseClick(findChild(home, "rightArrow"))
            verify(tile(home, 0).isFocused)
            const panel = panelOf(home, 0)
            verify(panel.active)
            compare(panel.opacity, 0)
            wait(150)
            compare(panel.opacity, 0)
            // Opened 300 ms after the move, then fading in over 400 ms.
            tryVerify(() => panel.opacity > 0 && panel.opacity < 1, 600)
            tryCompare(panel, "opacity", 1, 800)
            compare(panel.item.objectName, "categoryPanel")
            verify(panel.item.count > 3)
        }

        function test_leftArrowFromNothingDoesNothing() {
            const home = createTemporaryObject(homeComponent, root)
            waitForRendering(home)
            mouseClick(findChild(home, "leftArrow"))
            wait(400)
            for (let i = 0; i < 3; ++i)
                verify(!tile(home, i).isFocused)
        }

        function test_replayOpensNoPanel() {
            const home = createTemporaryObject(homeComponent, root)
            waitForRendering(home)
            for (let i = 0; i < 4; ++i)
                mouseClick(findChild(home, "rightArrow"))
            tryVerify(() => tile(home, 3) && tile(home, 3).isOpened, 1000)
            mouseClick(findChild(home, "rightArrow"))
            tryVerify(() => tile(home, 4).isOpened, 1000)
            verify(!panelOf(home, 4).active)
            // The strip keeps the highlighted tile in the middle.
            const strip = findChild(home, "strip")
            const centre = () => tile(home, 4).x - strip.contentX + tile(home, 4).width / 2
            tryVerify(() => Math.abs(centre() - strip.width / 2) <= strip.spacing, 1000)
        }

        function test_keyboardOnly() {
            const home = createTemporaryObject(homeComponent, root)
            waitForRendering(home)
            home.forceActiveFocus()
            // Tab reaches the first tile after the left arrow; Enter opens its panel.
            let guard = 0
            while (!(tile(home, 0).activeFocus) && guard++ < 10)
                keyClick(Qt.Key_Tab)
            verify(tile(home, 0).activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(panelOf(home, 0), "opacity", 1, 1500)
            // The next Tab goes into the panel's entries.
            keyClick(Qt.Key_Tab)
            const focused = root.Window.activeFocusItem
            verify(focused !== null)
            compare(focused.title, panelOf(home, 0).item.model[0].title)
        }

        function test_infoBoxShowsTheExpiryAsADate() {
            const home = createTemporaryObject(homeComponent, root)
            waitForRendering(home)
            const expiry = findChild(home, "info_playlist_expire_date")
            verify(expiry !== null)
            // 1800121315 seconds after 1970, in the test's UTC.
            tryVerify(() => expiry.text.indexOf("<b>2027-01-16</b>") >= 0, 1000, expiry.text)
            verify(expiry.text.startsWith("Playlist Expiry Date : "))
            verify(expiry.text.indexOf("1800121315") < 0)
        }

        function test_pictures() {
            for (const size of [[1280, 720, "home-1280x720.png"], [1920, 1080, "home-1920x1080.png"]]) {
                root.width = size[0]
                root.height = size[1]
                const home = createTemporaryObject(homeComponent, root)
                waitForRendering(home)
                mouseClick(findChild(home, "rightArrow"))
                mouseClick(findChild(home, "rightArrow"))
                tryCompare(panelOf(home, 1), "opacity", 1, 1500)
                wait(350) // the strip's scroll
                // Tile 1 is the middle one of the three in view.
                const strip = findChild(home, "strip")
                const slot = tile(home, 0).width + strip.spacing
                compare(Math.round(tile(home, 1).x - strip.contentX), Math.round(slot))
                const path = screenshotDir + "/" + size[2]
                let saved = false
                verify(home.grabToImage(function(result) { saved = result.saveToFile(path) }))
                tryVerify(() => saved, 3000)
                console.log("picture:", path)
            }
            root.width = 1280
            root.height = 720
        }
    }
}
