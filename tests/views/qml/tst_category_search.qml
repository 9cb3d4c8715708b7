import QtQuick
import QtTest
import Vantri

// The category row (counts, the PIN gate on adult titles) and the search box (every edit
// searched, Enter only leaves, the stored query shown again).
Item {
    id: root
    width: 1280
    height: 720

    DialogLayer { id: dialogs; anchors.fill: parent; z: 10 }

    Component {
        id: categoryComponent
        CategoryItem { width: 400 }
    }
    Component {
        id: searchComponent
        SearchView { width: 400 }
    }

    TestCase {
        name: "CategorySearch"
        when: windowShown

        function initTestCase() {
            if (App.content.status !== 2) {
                App.content.loadContents(String(samplePlaylistUrl))
                tryCompare(App.content, "status", 2, 5000)
            }
        }

        function test_countAndTap() {
            const row = createTemporaryObject(categoryComponent, root,
                                              { categoryId: "all", title: "All", contentType: 3 })
            compare(findChild(row, "categoryCount").text, String(App.content.categoryCount(3, "all")))
            verify(row.count > 0)
            let taps = 0
            row.tap.connect(() => taps++)
            mouseClick(row)
            compare(taps, 1)
            compare(dialogs.current, null)
        }

        function test_adultTitleAsksForThePin() {
            const row = createTemporaryObject(categoryComponent, root,
                                              { categoryId: "x", title: "Adult Movies", contentType: 0 })
            let taps = 0
            row.tap.connect(() => taps++)
            mouseClick(row)
            tryVerify(() => dialogs.current !== null && dialogs.current.opened)
            compare(taps, 0)
            // Cancel: nothing runs.
            keyClick(Qt.Key_Escape)
            tryVerify(() => dialogs.current === null || !dialogs.current.opened)
            compare(taps, 0)
            // The right PIN runs the action once.
            mouseClick(row)
            tryVerify(() => dialogs.current !== null && dialogs.current.opened)
            wait(50)
            for (const ch of "8362")
                keyClick(ch)
            keyClick(Qt.Key_Return)
            tryCompare(row, "count", row.count) // settle
            tryVerify(() => taps === 1, 2000)
        }

        function test_everyEditSearches_data() {
            return [
                { tag: "filter", isFilter: true, property: "searchText" },
                { tag: "search page", isFilter: false, property: "secondSearchText" }
            ]
        }
        function test_everyEditSearches(data) {
            const box = createTemporaryObject(searchComponent, root, { isFilter: data.isFilter })
            compare(box.text, "")
            box.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_C)
            tryCompare(App.content, data.property, "abc")
            keyClick(Qt.Key_Return)
            verify(!box.activeFocus)
            compare(App.content[data.property], "abc")

            // A box made while the text is stored starts with it.
            const again = createTemporaryObject(searchComponent, root, { isFilter: data.isFilter })
            compare(again.text, "abc")
            App.content.clearSearch(data.isFilter)
            tryCompare(App.content, data.property, "")
        }
    }
}
