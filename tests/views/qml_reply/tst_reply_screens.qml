import QtQuick
import QtQuick.Controls
import QtTest
import Vantri

// The catch-up pages in a page stack: categories → channels → programmes by day → player,
// the toasts of rows that cannot open, the two search texts, and Escape on every page.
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
        id: replyComponent
        ReplyScreen {}
    }
    // Stands in for the player: the test counts pages, it does not play.
    Component {
        id: fakePlayer
        Item {
            objectName: "fakePlayer"
            property var channel
        }
    }

    TestCase {
        name: "ReplyScreens"
        when: windowShown

        function initTestCase() {
            App.content.loadContents()
            tryCompare(App.content, "status", 2, 5000) // LOADED
        }
        function init() {
            App.content.clearSearch(true)
            App.content.clearSearch(false)
            tryVerify(() => App.content.searchText === "" && App.content.secondSearchText === "")
        }

        function openReply() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(replyComponent)
            tryCompare(stack, "busy", false)
            return stack
        }
        function gridTitles(grid) {
            const titles = []
            for (let i = 0; i < grid.count; ++i)
                titles.push(grid.itemAtIndex(i).title)
            return titles
        }
        function rowTitled(grid, title) {
            for (let i = 0; i < grid.count; ++i) {
                const item = grid.itemAtIndex(i)
                if (item && item.title === title)
                    return item
            }
            return null
        }
        function openChannels(stack, category) {
            mouseClick(rowTitled(findChild(stack.currentItem, "categoryGrid"), category))
            tryCompare(stack, "depth", 3)
            tryCompare(stack, "busy", false)
            return stack.currentItem
        }
        function channelRow(page, title) {
            const grid = findChild(page, "channelGrid")
            for (let i = 0; i < grid.count; ++i) {
                if (grid.itemAtIndex(i).title === title)
                    return grid.itemAtIndex(i)
            }
            return null
        }

        function test_categoriesWithArchivedChannelsOnly() {
            const stack = openReply()
            const page = stack.currentItem
            compare(findChild(page, "pageTitle").text, "Catch Up")
            const grid = findChild(page, "categoryGrid")
            tryCompare(grid, "count", 3)
            compare(gridTitles(grid), ["News", "Kids", "Documentary"])
            compare(findChild(grid.itemAtIndex(0), "channelCount").text, "2")
            // Two columns.
            compare(grid.itemAtIndex(1).y, grid.itemAtIndex(0).y)
            verify(grid.itemAtIndex(1).x > grid.itemAtIndex(0).x)
        }

        function test_searchingFiltersCategories() {
            const stack = openReply()
            const grid = findChild(stack.currentItem, "categoryGrid")
            findChild(stack.currentItem, "searchField").forceActiveFocus()
            keyClick(Qt.Key_K)
            keyClick(Qt.Key_I)
            tryCompare(App.content, "searchText", "ki")
            tryCompare(grid, "count", 1)
            compare(grid.itemAtIndex(0).title, "Kids")
            // Leaving clears it.
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 1)
            tryCompare(App.content, "searchText", "")
        }

        // Two requests before the page has moved (a click and an Enter, a key held down)
        // open one page, not two.
        function test_twoRequestsOpenOnePage() {
            const stack = openReply()
            const row = rowTitled(findChild(stack.currentItem, "categoryGrid"), "News")
            row.goToChannels()
            row.goToChannels()
            tryCompare(stack, "depth", 3)
            tryCompare(stack, "busy", false)
            compare(stack.depth, 3)
        }

        function test_throughTheThreePagesAndBack() {
            const stack = openReply()
            const channels = openChannels(stack, "News")
            compare(findChild(channels, "pageTitle").text, "News")
            const grid = findChild(channels, "channelGrid")
            tryCompare(grid, "count", 2)
            const row = channelRow(channels, "News 24")
            // Spinner, then the number of archived programmes.
            tryVerify(() => row.isLoaded, 3000)
            compare(findChild(row, "programCount").text, "6")
            verify(!findChild(row, "rowLoading").visible)

            mouseClick(row)
            tryCompare(stack, "depth", 4)
            tryCompare(stack, "busy", false)
            const programs = stack.currentItem
            programs.playerPage = fakePlayer
            compare(findChild(programs, "pageTitle").text, "News 24")
            const days = findChild(programs, "dayStrip")
            compare(days.count, 3)
            compare(days.itemAtIndex(0).title, "03 Mar, 2024")
            compare(days.itemAtIndex(2).title, "05 Mar, 2024")
            compare(String(days.itemAtIndex(0).color), String(Colors.green))
            compare(String(days.itemAtIndex(1).color), String(Colors.dark))
            const list = findChild(programs, "programList")
            compare(list.count, 2)
            compare(findChild(list.itemAtIndex(0), "programTitle").text, "Morning")

            mouseClick(days.itemAtIndex(1))
            tryCompare(list, "count", 3)
            compare(String(days.itemAtIndex(1).color), String(Colors.green))
            compare(findChild(list.itemAtIndex(0), "programTitle").text, "Breakfast")

            // Two quick presses open one player page; the pressed row is selected.
            mouseClick(list.itemAtIndex(1))
            mouseClick(list.itemAtIndex(1))
            tryCompare(stack, "depth", 5)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.objectName, "fakePlayer")
            wait(200)
            compare(stack.depth, 5)
            compare(App.content.selectedProgramIndex, 1)
            verify(list.itemAtIndex(1).isSelected)

            // Back from the player: another programme can be opened.
            stack.pop()
            tryCompare(stack, "busy", false)
            mouseClick(list.itemAtIndex(2))
            tryCompare(stack, "depth", 5)
            stack.pop()
            tryCompare(stack, "busy", false)

            // Escape walks back page by page.
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 3)
            compare(App.content.selectedProgramIndex, -1)
            tryCompare(stack, "busy", false)
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 1)
        }

        // The real player page: it opens over the programmes and Escape leaves it.
        function test_playerPageOpensAndCloses() {
            const stack = openReply()
            const channels = openChannels(stack, "News")
            const row = channelRow(channels, "World News")
            tryVerify(() => row.isLoaded, 3000)
            mouseClick(row)
            tryCompare(stack, "depth", 4)
            tryCompare(stack, "busy", false)
            const list = findChild(stack.currentItem, "programList")
            mouseClick(list.itemAtIndex(0))
            tryCompare(stack, "depth", 5)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.objectName, "replyPlayerPage")
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 4, 3000)
            tryCompare(stack, "busy", false)
            // Closed: the next press opens a player again.
            mouseClick(list.itemAtIndex(1))
            tryCompare(stack, "depth", 5)
            tryCompare(stack, "busy", false)
            stack.pop()
            tryCompare(stack, "busy", false)
        }

        // Tab reaches the rows, Return opens them, Escape comes back.
        function test_keyboardOnly() {
            const stack = openReply()
            const tabTo = (test) => {
                for (let guard = 0; guard < 12 && !test(root.Window.activeFocusItem); ++guard)
                    keyClick(Qt.Key_Tab)
                return root.Window.activeFocusItem
            }
            const category = tabTo(item => item && item.title === "News" && item.count === 2)
            verify(category.activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(stack, "depth", 3)
            tryCompare(stack, "busy", false)
            const channel = tabTo(item => item && item.title === "World News")
            verify(channel.activeFocus)
            tryVerify(() => channel.isLoaded, 3000)
            keyClick(Qt.Key_Return)
            tryCompare(stack, "depth", 4)
            tryCompare(stack, "busy", false)
            compare(findChild(stack.currentItem, "pageTitle").text, "World News")
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 3)
            tryCompare(stack, "busy", false)
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 2)
        }

        function test_rowsThatCannotOpenShowAToast_data() {
            return [
                { tag: "guide still loading", category: "Kids", channel: "Cartoons", loaded: false },
                { tag: "guide failed", category: "Documentary", channel: "Nature", loaded: true }
            ]
        }
        function test_rowsThatCannotOpenShowAToast(data) {
            const stack = openReply()
            const channels = openChannels(stack, data.category)
            const row = channelRow(channels, data.channel)
            if (data.loaded) {
                tryVerify(() => row.isLoaded, 3000)
                compare(findChild(row, "programCount").text, "0")
            } else {
                verify(!row.isLoaded)
                verify(findChild(row, "rowLoading").visible)
            }
            mouseClick(row)
            tryCompare(App.util.toasts, "text", "Failed to load programs")
            wait(100)
            compare(stack.depth, 3)
        }

        function test_channelSearchLeavesCategorySearch() {
            const stack = openReply()
            findChild(stack.currentItem, "searchField").forceActiveFocus()
            keyClick(Qt.Key_N)
            tryCompare(App.content, "searchText", "n")
            const channels = openChannels(stack, "News")
            const field = findChild(channels, "searchField")
            compare(field.text, "")
            field.forceActiveFocus()
            keyClick(Qt.Key_W)
            keyClick(Qt.Key_O)
            tryCompare(App.content, "secondSearchText", "wo")
            const grid = findChild(channels, "channelGrid")
            tryCompare(grid, "count", 1)
            compare(grid.itemAtIndex(0).title, "World News")
            compare(App.content.searchText, "n")
            // Back on the categories page its own search is still there.
            mouseClick(findChild(channels, "backButton"))
            tryCompare(stack, "depth", 2)
            tryCompare(App.content, "secondSearchText", "")
            compare(App.content.searchText, "n")
        }

        function test_onlyTheSpinnerWhileLoading() {
            const stack = openReply()
            const page = stack.currentItem
            App.content.loadContents()
            verify(findChild(page, "loading").visible)
            verify(!findChild(page, "categoryGrid").visible)
            tryCompare(App.content, "status", 2, 5000)
            verify(!findChild(page, "loading").visible)
            tryCompare(findChild(page, "categoryGrid"), "count", 3)
        }
    }
}
