import QtQuick
import QtQuick.Controls
import QtTest
import Vantri

// The player page in a page stack: it takes the keys, Escape leaves once and takes the
// player with it, the resume prompt works by keyboard and comes once, and the episode
// strip takes the keys while shown and gives them back to the player when it closes.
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
        id: playerPage
        PlayerScreen {}
    }

    TestCase {
        name: "PlayerScreen"
        when: windowShown

        function openPage(type, content) {
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(playerPage, {type: type, content: content})
            tryCompare(stack, "busy", false)
            const page = stack.currentItem
            // The resume prompt, when there is one, takes the keys from the player.
            tryVerify(() => page.overlay.activeFocus || page.resumeDialog.opened)
            return page
        }

        function test_escapeLeavesOnceAndTakesThePlayer() {
            const page = openPage(0, fixtures.movie(0))
            const stack = page.StackView.view
            verify(page.controller.player)
            fixtures.track(page.controller.player)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Escape) // held: the page below stays
            tryCompare(stack, "busy", false)
            compare(stack.depth, 1)
            compare(stack.currentItem.objectName, "below")
            tryVerify(() => !fixtures.trackedAlive())
        }

        function test_resumePromptByKeyboard() {
            const page = openPage(0, fixtures.movie(0.5))
            const player = page.controller.player
            const dialog = page.resumeDialog
            // Asked over the paused first picture, once the film has loaded.
            tryVerify(() => dialog.opened, 10000)
            verify(!player.playing)
            const ok = findChild(dialog.contentItem, "resumeOk")
            const cancel = findChild(dialog.contentItem, "resumeCancel")
            tryVerify(() => ok.activeFocus)
            keyClick(Qt.Key_Right)
            verify(cancel.activeFocus)
            keyClick(Qt.Key_Left)
            verify(ok.activeFocus)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            // The page stays, the film plays from the start, the player has the keys again,
            // and the prompt is not offered again for this film.
            compare(page.StackView.view.depth, 2)
            tryVerify(() => page.overlay.activeFocus)
            tryVerify(() => player.playing)
            verify(player.position < 3000000)
            wait(200)
            verify(!dialog.opened)
        }

        // Escape while the page still slides in: it closes once it is on top, and the
        // page below has the stack again.
        function test_escapeDuringThePush() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(playerPage, {type: 0, content: fixtures.movie(0)})
            verify(stack.busy)
            const page = stack.currentItem
            tryVerify(() => page.overlay.activeFocus)
            verify(stack.busy)
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "busy", false)
            tryCompare(stack, "depth", 1)
            compare(stack.currentItem.objectName, "below")
        }

        function test_episodStrip() {
            verify(fixtures.loadSeries(2))
            const page = openPage(1, fixtures.episod("103"))
            const strip = page.episodList
            verify(!strip.visible)
            page.overlay.showList()
            tryVerify(() => strip.visible && strip.activeFocus)
            compare(page.controller.listIndex, 2)
            compare(strip.list.count, 5)
            keyClick(Qt.Key_Right)
            compare(page.controller.listIndex, 3)
            // Escape closes the strip only, and the player takes the keys back.
            keyClick(Qt.Key_Escape)
            verify(!strip.visible)
            tryVerify(() => page.overlay.activeFocus)
            compare(page.StackView.view.depth, 2)
            compare(page.controller.content, fixtures.episod("103"))

            // A click on a card plays that episode.
            page.overlay.showList()
            tryVerify(() => strip.visible)
            const card = strip.list.itemAtIndex(0)
            verify(card)
            mouseClick(card)
            verify(!strip.visible)
            compare(page.controller.content, fixtures.episod("101"))
            tryVerify(() => page.overlay.activeFocus)
        }
    }
}
