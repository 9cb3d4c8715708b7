pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// The movie or series list page: categories, the items of the highlighted one, and a side
// view of the item under the mouse. Escape goes back, Tab switches columns, Left and Right
// move the highlight; a click on an item opens its detail page.
BackgroundWidget {
    id: page
    objectName: "contentScreen"
    property int contentType: -1
    // Cleared while a detail page opens, so a double click opens one.
    property bool canOpen: true
    readonly property alias controller: lists
    readonly property alias sortDialog: sortDialog
    readonly property int languageRevision: App.util.languageRevision
    function tr(key, fallback) {
        page.languageRevision
        return App.util.getText(key, fallback)
    }

    function goBack() {
        // Only the page on top goes: a held Escape closes one page.
        if (page.StackView.view && page.StackView.status !== StackView.Active)
            return
        lists.goBack()
    }
    // An adult title asks for the PIN first, wherever it is listed.
    function openDetail(index) {
        if (!page.canOpen || (page.StackView.view && page.StackView.status !== StackView.Active))
            return
        const content = lists.contentAt(index)
        if (content === undefined)
            return
        if (lists.needsPin(index))
            App.util.showLockAlert(() => page.pushDetail(index, content))
        else
            page.pushDetail(index, content)
    }
    function pushDetail(index, content) {
        if (!page.canOpen || (page.StackView.view && page.StackView.status !== StackView.Active))
            return
        page.canOpen = false
        lists.openContent(index)
        if (page.StackView.view)
            page.StackView.view.push(detailPage, {contentType: page.contentType, content: content})
    }
    // Scrolls `view` so that row `index` is the first shown, over `duration` ms.
    function scrollTo(view: ListView, animation: NumberAnimation, index: int, duration: int) {
        if (view.count === 0)
            return
        animation.stop()
        const from = view.contentY
        view.positionViewAtIndex(Math.max(0, Math.min(index, view.count - 1)), ListView.Beginning)
        if (duration <= 1)
            return
        animation.from = from
        animation.to = view.contentY
        view.contentY = from
        animation.duration = duration
        animation.start()
    }
    function afterItemMove(index: int) {
        if (index > 1)
            page.scrollTo(contentList, contentScroll, index - 1, 800)
        if (lists.categoryIndex > 2)
            page.scrollTo(categoryList, categoryScroll, lists.categoryIndex - 2, 800)
    }

    ContentListController {
        id: lists
        contentType: page.contentType
        onCloseRequested: if (page.StackView.view) page.StackView.view.pop()
        onCategoryMoved: index => {
            categoryMoveDone.index = index
            categoryMoveDone.restart()
        }
        onContentMoved: index => page.afterItemMove(index)
        onSortApplied: {
            page.scrollTo(contentList, contentScroll, 0, 300)
            sortDialog.close()
        }
        onCategoryFocusRequested: categoryList.forceActiveFocus()
        onFocusChanged: page.focusColumn()
    }
    function focusColumn() {
        if (lists.focusOnCategories)
            categoryList.forceActiveFocus()
        else
            contentList.forceActiveFocus()
    }
    Timer {
        id: categoryMoveDone
        property int index: 0
        interval: 100
        onTriggered: {
            page.scrollTo(contentList, contentScroll, 0, 1)
            page.scrollTo(categoryList, categoryScroll, Math.max(0, index - 1), 200)
        }
    }

    focus: true
    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Escape:
            page.goBack()
            break
        case Qt.Key_Tab:
            lists.toggleFocus()
            break
        case Qt.Key_Right:
        case Qt.Key_Left:
            // The filter box keeps its own cursor keys.
            if (search.activeFocus)
                return
            if (event.key === Qt.Key_Right)
                lists.moveNext()
            else
                lists.movePrevious()
            break
        // Without a mouse: Up reaches the filter box and the sort button, Down comes back,
        // and Enter opens the highlighted item.
        case Qt.Key_Up:
            if (search.activeFocus || sortButton.activeFocus)
                return
            search.forceActiveFocus()
            break
        case Qt.Key_Down:
            if (!search.activeFocus && !sortButton.activeFocus)
                return
            page.focusColumn()
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (lists.focusOnCategories || lists.contentIndex < 0)
                return
            page.openDetail(lists.contentIndex)
            break
        default:
            return
        }
        event.accepted = true
    }

    LoadProgressView {
        objectName: "loading"
        anchors.centerIn: parent
        size: 80
        visible: lists.loading
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: 12
        visible: !lists.loading

        Item {
            id: header
            width: parent.width
            height: 56
            BackBtn {
                id: backButton
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                onPressed: page.goBack()
            }
            Text {
                objectName: "headerText"
                anchors.left: backButton.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: (page.contentType === 2 ? page.tr("series", "Series")
                                              : page.tr("movies", "Movies"))
                      + " / " + lists.categoryTitle + " / By " + lists.sortText
                font: App.fonts.titleLarge
                color: App.fonts.textColor
            }
        }
        Row {
            id: tools
            anchors.top: header.bottom
            spacing: 16
            height: 48
            SearchView {
                id: search
                objectName: "contentSearch"
                width: 400
                contentType: page.contentType
                isFilter: true
                iconFirst: true
                KeyNavigation.tab: sortButton
            }
            NormalBtn {
                id: sortButton
                objectName: "sortButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 90
                height: 36
                radius: 4
                color: "grey"
                title: page.tr("sort", "Sort")
                textStyle: App.fonts.bodySmall
                onTap: sortDialog.open()
            }
        }

        // Categories, items and the side view share the width 1 : 2 : 1.
        Item {
            id: columns
            anchors.top: tools.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            width: parent.width
            readonly property real unit: (width - 2 * 12) / 4

            Item {
                id: categoryColumn
                width: columns.unit
                height: parent.height
                ListView {
                    id: categoryList
                    objectName: "categoryList"
                    anchors.fill: parent
                    clip: true
                    spacing: 4
                    model: lists.categories
                    keyNavigationEnabled: false
                    delegate: CategoryItem {
                        required property int index
                        required categoryId
                        required title
                        width: ListView.view.width
                        contentType: page.contentType
                        isSelected: index === lists.categoryIndex
                        activeFocusOnTab: false
                        onTap: lists.selectCategory(index)
                    }
                    NumberAnimation on contentY {
                        id: categoryScroll
                        running: false
                        easing.type: Easing.InOutCubic
                    }
                }
                FocusFrame { shown: categoryList.activeFocus }
            }
            Item {
                id: contentColumn
                x: categoryColumn.width + 12
                width: columns.unit * 2
                height: parent.height
                ListView {
                    id: contentList
                    objectName: "contentList"
                    anchors.fill: parent
                    clip: true
                    spacing: 4
                    model: lists.contents
                    keyNavigationEnabled: false
                    // Rows a little beyond the edges are kept ready, no more: the list may
                    // hold a hundred thousand.
                    cacheBuffer: 200
                    onActiveFocusChanged: if (activeFocus) page.afterItemMove(lists.contentIndex)
                    delegate: ContentItem {
                        id: row
                        required property int index
                        required title
                        required watched
                        required liked
                        required added
                        required progress
                        width: ListView.view.width
                        isSelected: index === lists.contentIndex
                        onEntered: lists.hoverEntered(index)
                        onExited: lists.hoverExited(index)
                        onTap: page.openDetail(index)
                        Component.onDestruction: if (row.isHovered) lists.hoverExited(index)
                    }
                    NumberAnimation on contentY {
                        id: contentScroll
                        running: false
                        easing.type: Easing.InOutCubic
                    }
                }
                FocusFrame { shown: contentList.activeFocus }
            }
            Column {
                id: sideView
                objectName: "sideView"
                x: contentColumn.x + contentColumn.width + 12
                width: columns.unit
                spacing: 12
                visible: lists.hasDetail

                Row {
                    spacing: 2
                    visible: lists.hasDetailRating
                    Repeater {
                        model: 5
                        MaterialIcon {
                            required property int index
                            // Halves shown: the rating to the nearest half star.
                            readonly property real filled: Math.round(lists.detailRating * 2) / 2
                                                           - index
                            text: filled >= 1 ? "\ue838" : filled >= 0.5 ? "\ue839" : "\ue83a"
                            color: filled >= 0.5 ? Colors.amber : "grey"
                            size: 22
                        }
                    }
                    Text {
                        objectName: "ratingText"
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 6
                        text: lists.detailRating.toFixed(1)
                        font: App.fonts.bodyMedium
                        color: App.fonts.textColor
                    }
                }
                ContentDefaultImage {
                    objectName: "poster"
                    width: 200
                    height: 300
                    source: lists.detailIcon
                    fillMode: Image.Stretch
                    placeholder: "qrc:/assets/images/default_img.png"
                    placeholderScale: 1
                }
                Column {
                    width: parent.width
                    spacing: 8
                    visible: lists.hasDetailInfo
                    Repeater {
                        model: [
                            {label: page.tr("genre", "Genre"), value: lists.detailGenre},
                            {label: page.tr("director", "Director"), value: lists.detailDirector}
                        ]
                        Text {
                            required property var modelData
                            width: sideView.width
                            text: modelData.label + ": " + modelData.value
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font: App.fonts.bodyMedium
                            color: App.fonts.textColor
                        }
                    }
                }
            }
        }
    }

    // The five sort options; the current one filled amber.
    Popup {
        id: sortDialog
        objectName: "sortDialog"
        modal: true
        dim: true
        anchors.centerIn: Overlay.overlay
        padding: 16
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: Colors.dark; radius: 6 }
        onOpened: sortOptions.itemAt(lists.sortIndex).forceActiveFocus()
        onClosed: if (lists.focusOnCategories) categoryList.forceActiveFocus()
                  else contentList.forceActiveFocus()
        Column {
            id: sortColumn
            spacing: 8
            Repeater {
                id: sortOptions
                model: lists.sortOptions
                NormalBtn {
                    required property int index
                    required property string modelData
                    objectName: "sortOption" + index
                    width: 220
                    height: 40
                    radius: 4
                    title: modelData
                    color: index === lists.sortIndex ? Colors.amber : "transparent"
                    borderColor: "white"
                    onTap: lists.setSort(index)
                    Keys.onDownPressed: sortOptions.itemAt(Math.min(index + 1, 4)).forceActiveFocus()
                    Keys.onUpPressed: sortOptions.itemAt(Math.max(index - 1, 0)).forceActiveFocus()
                }
            }
        }
    }

    AfterLayoutMixin {
        onAfterFirstLayout: {
            if (lists.initialCategoryRow >= 0)
                page.scrollTo(categoryList, categoryScroll, lists.initialCategoryRow, 100)
        }
    }

    Component.onCompleted: categoryList.forceActiveFocus()
    StackView.onActivated: {
        page.canOpen = true
        page.focusColumn()
    }

    Component {
        id: detailPage
        ContentDetailScreen {}
    }
}
