import QtQuick
import QtQuick.Controls
import QtTest
import Vantri

// The playlist page in a page stack, by keys: the tiles, the mark, the dialogs and Escape.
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
        id: playlistComponent
        PlaylistScreen {}
    }

    TestCase {
        name: "PlaylistScreen"
        when: windowShown

        function openPage() {
            tryCompare(App.playlists, "selectedPlaylistId", "2")
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(playlistComponent)
            tryCompare(stack, "busy", false)
            return stack
        }
        function tile(page, index) {
            const grid = findChild(page, "playlistGrid")
            return grid.itemAtIndex(index)
        }

        function test_tilesMarkAndKeys() {
            const stack = openPage()
            const page = stack.currentItem
            const grid = findChild(page, "playlistGrid")
            tryCompare(grid, "count", 3)
            verify(grid.activeFocus)
            // The selected playlist carries the mark; the last tile adds.
            verify(!findChild(tile(page, 0), "playMark").visible)
            verify(findChild(tile(page, 1), "playMark").visible)
            verify(tile(page, 2).isAddTile)

            // The keyboard is seen on the tile it is on.
            compare(grid.currentIndex, 0)
            verify(tile(page, 0).hasKeyFocus)
            keyClick(Qt.Key_Right)
            compare(grid.currentIndex, 1)
            verify(tile(page, 1).hasKeyFocus)

            // Enter opens the tile's dialog; one Escape closes it, the next leaves the page.
            keyClick(Qt.Key_Return)
            const actions = findChild(page, "playlistActions")
            tryCompare(actions, "opened", true)
            compare(findChild(actions.contentItem, "actionsTitle").text, "Playlist 2")
            keyClick(Qt.Key_Escape)
            tryCompare(actions, "visible", false)
            tryVerify(() => grid.activeFocus)
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 1)
        }

        function test_addForm() {
            const stack = openPage()
            const page = stack.currentItem
            const grid = findChild(page, "playlistGrid")
            tryCompare(grid, "count", 3)
            grid.currentIndex = 2
            keyClick(Qt.Key_Return)
            const dialog = findChild(page, "addPlaylistDialog")
            tryCompare(dialog, "opened", true)
            const form = findChild(dialog.contentItem, "addPlaylistView")
            verify(form)
            // XC shows the credential fields; Save with nothing marks every field.
            verify(!findChild(form, "usernameInput").visible)
            mouseClick(findChild(form, "xcTab"))
            verify(findChild(form, "usernameInput").visible)
            mouseClick(findChild(form, "saveButton"))
            verify(!form.form.nameValid && !form.form.passwordValid)
            mouseClick(findChild(form, "cancelButton"))
            tryCompare(dialog, "visible", false)
            compare(stack.depth, 2)
        }

        // Escape while the loading view covers the page is not lost: the page goes.
        function test_escapeWhileLoading() {
            const stack = openPage()
            const page = stack.currentItem
            tryCompare(findChild(page, "playlistGrid"), "count", 3)
            page.controller.deleteWaitMs = 3000
            // The portal of this test answers nothing: the playlist stays.
            page.controller.remove("1")
            verify(findChild(page, "loadingView").visible)
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 1)
            compare(stack.currentItem.objectName, "below")
        }

        function test_rightColumn() {
            const stack = openPage()
            const page = stack.currentItem
            compare(findChild(findChild(page, "macCopy"), "copyValue").text, "86:3b:08:bc:e5:e0")
            compare(findChild(findChild(page, "keyCopy"), "copyValue").text, "412735")
            verify(findChild(page, "websiteLink"))
        }
    }
}
