import QtQuick
import QtTest
import Vantri

// The settings list by keys and pointer: rows in order, each dialog opened from its row,
// the choices stored, the clearing cancelled and confirmed, the titles in a new language,
// and the pictures of the panel and the language dialog.
Item {
    id: root
    width: 1280
    height: 720

    Component {
        id: settingsComponent
        Item {
            anchors.fill: parent
            property alias screen: screen
            property alias dialogs: dialogLayer
            SettingScreen {
                id: screen
                x: 40
                y: 40
                width: 360
                height: 640
            }
            DialogLayer {
                id: dialogLayer
                anchors.fill: parent
            }
        }
    }
    Component {
        id: homeComponent
        Item {
            anchors.fill: parent
            HomeScreen { anchors.fill: parent }
            DialogLayer { anchors.fill: parent }
        }
    }
    // What is stored, read afresh.
    SettingsController { id: stored }
    SignalSpy {
        id: playlistSpy
        signalName: "openPlaylists"
    }

    TestCase {
        name: "SettingScreen"
        when: windowShown

        function make() {
            const page = createTemporaryObject(settingsComponent, root)
            waitForRendering(page)
            return page
        }
        function row(page, index) {
            return findChild(page.screen, "settingRow" + index)
        }
        // Moves the keyboard focus from the first row down to `index` and presses Enter;
        // gives the dialog it opens once it is on screen.
        function openByKeys(page, index) {
            row(page, 0).forceActiveFocus()
            for (let i = 0; i < index; ++i)
                keyClick(Qt.Key_Down)
            verify(row(page, index).activeFocus)
            keyClick(Qt.Key_Return)
            const dialog = page.dialogs.current
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            return dialog
        }
        function save(item, name) {
            let saved = false
            verify(item.grabToImage(result => { saved = result.saveToFile(screenshotDir + "/" + name) }))
            tryVerify(() => saved, 3000)
        }
        function closeAndWait(dialog) {
            // The dialog destroys itself once closed.
            tryVerify(() => dialog.visible !== true, 2000)
            wait(50)
        }

        function test_rowsInOrder() {
            const page = make()
            const titles = ["Change Playlist", "Parent control", "Hide Live Categories",
                            "Hide Vod Categories", "Hide Series Categories", "User Account",
                            "Theme", "Change Language", "Stream Format", "Clear Cache",
                            "Clear Movie Watch List", "Clear Series Watch List",
                            "Subtitle Settings"]
            compare(findChild(page.screen, "settingList").count, 13)
            for (let i = 0; i < titles.length; ++i)
                compare(row(page, i).title, titles[i])
            // Tab from the first row reaches the last one, scrolled into view.
            row(page, 0).forceActiveFocus()
            for (let i = 0; i < 12; ++i)
                keyClick(Qt.Key_Tab)
            verify(row(page, 12).activeFocus)
        }

        function test_firstRowAsksForThePlaylistPage() {
            const page = make()
            playlistSpy.target = page.screen
            playlistSpy.clear()
            mouseClick(row(page, 0))
            compare(playlistSpy.count, 1)
            verify(page.dialogs.current === null)
        }

        function test_dialogsOfTheRows_data() {
            return [
                { tag: "parent control", row: 1, title: "Parent control", content: "settingLockWidget" },
                { tag: "hide live", row: 2, title: "Selct TV Categories you want to hide", content: "lockCategoryList", kind: 3 },
                { tag: "hide movies", row: 3, title: "Selct Movie Categories you want to hide", content: "lockCategoryList", kind: 0 },
                { tag: "hide series", row: 4, title: "Selct Series Categories you want to hide", content: "lockCategoryList", kind: 2 },
                { tag: "account", row: 5, title: "User Account", content: "settingAccountDialog" },
                { tag: "theme", row: 6, title: "Change Theme", content: "settingThemeDialog" },
                { tag: "language", row: 7, title: "Change Language", content: "settingLanguageDialog" },
                { tag: "stream format", row: 8, title: "Stream Format", content: "settingStreamDialog" },
                { tag: "clear cache", row: 9, title: "Clear Cache", content: "settingClearDialog" },
                { tag: "clear movies", row: 10, title: "Clear Watch Lists", content: "settingClearDialog" },
                { tag: "clear series", row: 11, title: "Clear Watch Lists", content: "settingClearDialog" },
                { tag: "subtitle", row: 12, title: "Subtile Setting", content: "settingSubtitleDialog" },
            ]
        }
        function test_dialogsOfTheRows(data) {
            const page = make()
            const dialog = openByKeys(page, data.row)
            compare(dialog.title, data.title)
            const content = findChild(dialog.contentItem, data.content)
            verify(content !== null, data.content)
            if (data.kind !== undefined)
                compare(content.contentType, data.kind)
            keyClick(Qt.Key_Escape)
            closeAndWait(dialog)
        }

        function test_account() {
            const page = make()
            const dialog = openByKeys(page, 5)
            compare(findChild(dialog.contentItem, "account_mac_address").text, "86:3b:08:bc:e5:e0")
            compare(findChild(dialog.contentItem, "account_device_key").text, "412735")
            keyClick(Qt.Key_Escape)
            closeAndWait(dialog)
        }

        function test_streamFormatByKeys() {
            const page = make()
            let dialog = openByKeys(page, 8)
            // Nothing is marked on a fresh installation.
            for (let i = 0; i < 3; ++i)
                verify(!findChild(dialog.contentItem, "streamFormat" + i).isSelected)
            tryVerify(() => findChild(dialog.contentItem, "streamFormat0").activeFocus)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            verify(findChild(dialog.contentItem, "streamFormat2").activeFocus)
            keyClick(Qt.Key_Return)
            closeAndWait(dialog)
            compare(stored.streamFormat, "2")
            dialog = openByKeys(page, 8)
            verify(findChild(dialog.contentItem, "streamFormat2").isSelected)
            verify(!findChild(dialog.contentItem, "streamFormat0").isSelected)
            keyClick(Qt.Key_Escape)
            closeAndWait(dialog)
        }

        function test_subtitleSize() {
            const page = make()
            const dialog = openByKeys(page, 12)
            const size = findChild(dialog.contentItem, "subtitleSize")
            compare(size.title, "20px")
            tryVerify(() => findChild(dialog.contentItem, "subtitleLarger").activeFocus)
            keyClick(Qt.Key_Space)
            mouseClick(findChild(dialog.contentItem, "subtitleLarger"))
            compare(size.title, "22px")
            for (let i = 0; i < 60; ++i)
                mouseClick(findChild(dialog.contentItem, "subtitleSmaller"))
            compare(size.title, "10px")
            keyClick(Qt.Key_Escape)
            closeAndWait(dialog)
        }

        function test_clearing_data() {
            return [
                { tag: "cancel", confirm: false },
                { tag: "clear", confirm: true },
            ]
        }
        function test_clearing(data) {
            const page = make()
            const before = App.content.status
            verify(before !== 4) // CLEARED
            const dialog = openByKeys(page, 10)
            compare(findChild(dialog.contentItem, "clearQuestion").text,
                    "Are you sure to remvoe all watch lists?")
            tryVerify(() => findChild(dialog.contentItem, "clearCancel").activeFocus)
            if (data.confirm)
                mouseClick(findChild(dialog.contentItem, "clearConfirm"))
            else
                keyClick(Qt.Key_Return)
            closeAndWait(dialog)
            if (data.confirm)
                tryCompare(App.content, "status", 4) // CLEARED
            else
                compare(App.content.status, before)
            if (data.confirm)
                App.content.clear() // back to INIT for the next case
        }

        function test_zLanguage() {
            const page = make()
            let dialog = openByKeys(page, 7)
            const list = findChild(dialog.contentItem, "settingLanguageDialog")
            compare(list.count, 3)
            verify(findChild(list, "language_en").isSelected)
            verify(!findChild(list, "language_fr").isSelected)
            tryVerify(() => findChild(list, "language_en").activeFocus)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            closeAndWait(dialog)
            // The titles follow at once.
            tryCompare(row(page, 0), "title", "Changer de liste")
            compare(row(page, 6).title, "Thème")
            compare(row(page, 1).title, "Parent control")
            dialog = openByKeys(page, 7)
            verify(findChild(dialog.contentItem, "language_fr").isSelected)
            mouseClick(findChild(dialog.contentItem, "language_en"))
            closeAndWait(dialog)
            tryCompare(row(page, 0), "title", "Change Playlist")
        }

        function test_zPanelPicture() {
            const page = createTemporaryObject(homeComponent, root)
            waitForRendering(page)
            const home = page.children[0]
            const strip = findChild(home, "strip")
            strip.itemAtIndex(3).forceActiveFocus()
            keyClick(Qt.Key_Return)
            const panel = findChild(strip.itemAtIndex(3), "panel")
            tryCompare(panel, "opacity", 1, 1500)
            wait(350) // the strip's scroll
            compare(panel.item.objectName, "settingScreen")
            save(page, "settings-panel.png")
            // The language dialog over it, opened from its row by keys.
            findChild(panel.item, "settingRow7").forceActiveFocus()
            keyClick(Qt.Key_Return)
            const dialog = page.children[1].current
            tryCompare(dialog, "opened", true)
            wait(300) // the dim fades in
            save(root.Window.contentItem, "language-dialog.png")
            keyClick(Qt.Key_Escape)
            closeAndWait(dialog)
        }
    }
}
