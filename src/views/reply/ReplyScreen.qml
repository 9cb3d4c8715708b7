pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// Catch-up, first page: the channel categories that hold archived channels, two columns.
BackgroundWidget {
    id: page
    objectName: "replyScreen"
    focus: true

    readonly property int languageRevision: App.util.languageRevision

    ReplyController {
        id: reply
        onCloseRequested: if (page.StackView.view) page.StackView.view.pop()
    }

    // On top again: the keys come here first (Escape, Tab).
    StackView.onActivated: page.forceActiveFocus()
    Keys.onEscapePressed: reply.goBack()

    LoadingWidget {
        objectName: "loading"
        anchors.centerIn: parent
        size: 80
        visible: reply.loading
    }

    Item {
        anchors.fill: parent
        visible: !reply.loading

        ReplyHeader {
            id: header
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            title: {
                page.languageRevision // re-evaluated on a language change
                return App.util.getText("catch_up", "Catch Up")
            }
            isFirstSearch: true
            onBack: reply.goBack()
        }

        GridView {
            id: grid
            objectName: "categoryGrid"
            anchors.top: header.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.bottom: parent.bottom
            cellWidth: width / 2
            cellHeight: 60
            clip: true
            model: reply.categories
            delegate: ReplyCategoryItem {
                id: item
                required property int index
                width: grid.cellWidth - 10
                // Tab may land on a row at the edge: keep it in view.
                onActiveFocusChanged: if (activeFocus) grid.positionViewAtIndex(item.index, GridView.Contain)
                // Only from the page on top: a double click opens one page.
                onGoToChannels: {
                    if (page.StackView.status !== StackView.Active)
                        return
                    page.StackView.view.push(channelScreen, {
                        categoryId: item.categoryId,
                        categoryTitle: item.title,
                        channels: item.channels
                    })
                }
            }
        }
    }

    Component {
        id: channelScreen
        ReplyChannelScreen {}
    }
}
