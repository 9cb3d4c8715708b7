import QtQuick
import QtQuick.Controls
import QtTest
import Vantri

// The search page in a page stack: hits as the user types, the heading, a card opening its
// page once (behind the PIN for adult material), the keyboard alone, and Escape.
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
        id: searchComponent
        SearchScreen {}
    }
    // Stand-ins for the pages a card opens: the test counts pages, it does not play.
    Component {
        id: fakeDetail
        Item {
            objectName: "fakeDetail"
            property int contentType: -1
            property var content
        }
    }
    Component {
        id: fakeChannels
        Item { objectName: "fakeChannels" }
    }

    DialogLayer { id: dialogs; anchors.fill: parent; z: 10 }

    TestCase {
        name: "SearchScreen"
        when: windowShown

        function initTestCase() {
            App.content.loadContents(String(searchPlaylistUrl))
            tryCompare(App.content, "status", 2, 5000) // LOADED
        }
        function init() {
            App.content.clearSearch(false)
            tryCompare(App.content, "secondSearchText", "")
        }

        function openSearch(kind) {
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(searchComponent, {contentType: kind})
            tryCompare(stack, "busy", false)
            const page = stack.currentItem
            page.detailPage = fakeDetail
            page.channelsPage = fakeChannels
            return stack
        }
        function type(text) {
            for (const letter of text)
                keyClick(letter)
        }
        function cardTitles(grid) {
            const titles = []
            for (let i = 0; i < grid.count; ++i)
                titles.push(grid.itemAtIndex(i).title)
            return titles
        }
        function enterPin() {
            tryVerify(() => dialogs.current !== null && dialogs.current.opened)
            wait(50)
            type("8362")
            keyClick(Qt.Key_Return)
        }

        function test_hitsFollowTheQuery_data() {
            return [
                { tag: "movie", kind: 0, heading: "Movie Search", query: "a",
                  hits: ["Avatar", "BRAVE heart"] },
                { tag: "series", kind: 2, heading: "Series Search", query: "s",
                  hits: ["Late Show ", "Sunny Days "] },
                { tag: "channel", kind: 3, heading: "Channel Search", query: "NEWS",
                  hits: ["World News", "Newsline"] }
            ]
        }
        function test_hitsFollowTheQuery(data) {
            const stack = openSearch(data.kind)
            const page = stack.currentItem
            compare(findChild(page, "searchHeading").text, data.heading)
            const grid = findChild(page, "resultGrid")
            compare(grid.count, 0)
            // The box has the keyboard when the page opens.
            verify(findChild(page, "searchField").activeFocus)
            type(data.query)
            tryCompare(grid, "count", data.hits.length)
            compare(cardTitles(grid), data.hits)
            for (let i = 0; i < data.query.length; ++i)
                keyClick(Qt.Key_Backspace)
            tryCompare(grid, "count", 0)
        }

        function test_doubleClickOpensOneDetailPage() {
            const stack = openSearch(0)
            const grid = findChild(stack.currentItem, "resultGrid")
            type("avatar")
            tryCompare(grid, "count", 1)
            const card = grid.itemAtIndex(0)
            mouseDoubleClickSequence(card)
            card.select()
            tryCompare(stack, "depth", 3)
            tryCompare(stack, "busy", false)
            compare(stack.depth, 3)
            compare(stack.currentItem.objectName, "fakeDetail")
            compare(stack.currentItem.contentType, 0)
            verify(stack.currentItem.content)
            // Back on the page, the card opens again.
            stack.pop()
            tryCompare(stack, "busy", false)
            mouseClick(grid.itemAtIndex(0))
            tryCompare(stack, "depth", 3)
        }

        function test_adultSeriesAsksForThePin() {
            const stack = openSearch(2)
            const grid = findChild(stack.currentItem, "resultGrid")
            type("late")
            tryCompare(grid, "count", 1)
            mouseClick(grid.itemAtIndex(0))
            tryVerify(() => dialogs.current !== null && dialogs.current.opened)
            compare(stack.depth, 2)
            // Cancelled: nothing opens.
            keyClick(Qt.Key_Escape)
            tryVerify(() => dialogs.current === null || !dialogs.current.opened)
            wait(50)
            compare(stack.depth, 2)
            mouseClick(grid.itemAtIndex(0))
            enterPin()
            tryCompare(stack, "depth", 3)
            compare(stack.currentItem.objectName, "fakeDetail")
        }

        function test_adultChannelOpensTheLivePageOnIt() {
            const stack = openSearch(3)
            const grid = findChild(stack.currentItem, "resultGrid")
            type("night")
            tryCompare(grid, "count", 1)
            mouseClick(grid.itemAtIndex(0))
            enterPin()
            tryCompare(stack, "depth", 3)
            compare(stack.currentItem.objectName, "fakeChannels")
            // Adult Live after "recent", "favorites" and News; its first channel.
            compare(App.content.selectedCategoryIndex, 3)
            compare(App.content.selectedContentIndex, 0)
            App.content.selectContent(true, -1)
        }

        function test_keyboardAlone() {
            const stack = openSearch(0)
            const page = stack.currentItem
            const grid = findChild(page, "resultGrid")
            type("s")
            tryCompare(grid, "count", 2) // The Storm, Storm
            keyClick(Qt.Key_Down)
            verify(grid.activeFocus)
            compare(grid.currentIndex, 0)
            compare(page.selectedIndex, 0)
            keyClick(Qt.Key_Right)
            compare(page.selectedIndex, 1)
            verify(findChild(grid.itemAtIndex(1), "focusFrame").visible)
            // Up from the first row: back in the box, which keeps the text.
            keyClick(Qt.Key_Up)
            verify(findChild(page, "searchField").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(grid.activeFocus)
            compare(grid.currentIndex, 1)
            keyClick(Qt.Key_Return)
            tryCompare(stack, "depth", 3)
            compare(stack.currentItem.content, grid.itemAtIndex(1).record)
            // Back again: the keys are still the page's.
            stack.pop()
            tryCompare(stack, "busy", false)
            verify(grid.activeFocus)
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 1)
        }

        function test_escapeLeavesAndTheNextPageStartsEmpty() {
            let stack = openSearch(0)
            type("st")
            tryCompare(App.content, "secondSearchText", "st")
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 1)
            tryCompare(App.content, "secondSearchText", "")
            stack = openSearch(0)
            const page = stack.currentItem
            compare(findChild(page, "searchField").text, "")
            compare(findChild(page, "resultGrid").count, 0)
        }

        function test_backButtonLeaves() {
            const stack = openSearch(3)
            type("b")
            tryCompare(App.content, "secondSearchText", "b")
            mouseClick(findChild(stack.currentItem, "backButton"))
            tryCompare(stack, "depth", 1)
            tryCompare(App.content, "secondSearchText", "")
        }
    }
}
