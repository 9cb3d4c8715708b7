pragma ComponentBehavior: Bound
import QtQuick
import Vantri

// The categories of one kind to hide, shown in a dialog: a check row per category, then
// Cancel and OK. Rows are ticked and unticked with the mouse, Enter or Space; only OK
// stores the ticks.
FocusScope {
    id: root
    objectName: "lockCategoryList"
    // A ContentsType value: live channels, movies or series.
    property int contentType: -1
    signal closeRequested()

    implicitWidth: 400
    implicitHeight: 460

    LockCategoryController {
        id: lock
        contentType: root.contentType
    }
    AfterLayoutMixin {
        onAfterFirstLayout: list.count > 0 ? list.forceActiveFocus() : okButton.forceActiveFocus()
    }

    ListView {
        id: list
        objectName: "categoryList"
        anchors.top: parent.top
        anchors.topMargin: 4
        anchors.bottom: buttons.top
        anchors.bottomMargin: 12
        width: parent.width
        clip: true
        spacing: 4
        // Room for the focus frame of the first and last rows.
        topMargin: 4
        bottomMargin: 4
        leftMargin: 4
        rightMargin: 4
        model: lock.categories
        // Past the last row, Down goes on to the buttons.
        KeyNavigation.down: okButton
        KeyNavigation.priority: KeyNavigation.AfterItem
        delegate: CheckItem {
            required property int index
            // The roles categoryId, title and hidden; "title" would shadow the row's own.
            required property var model
            objectName: "categoryRow"
            width: ListView.view.width - 8
            title: model.title
            isSelected: model.hidden
            onTap: {
                list.currentIndex = index
                lock.toggle(index)
            }
        }
    }
    Row {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16

        NormalBtn {
            id: cancelButton
            objectName: "cancelButton"
            width: 150
            height: 40
            radius: 6
            color: Colors.dark
            borderColor: "white"
            title: (App.util.languageRevision, App.util.getText("cancel", "Cancel").toUpperCase())
            onTap: root.closeRequested()
            KeyNavigation.right: okButton
            KeyNavigation.up: list
        }
        NormalBtn {
            id: okButton
            objectName: "okButton"
            width: 150
            height: 40
            radius: 6
            color: Colors.green
            borderColor: "white"
            title: (App.util.languageRevision, App.util.getText("ok", "Ok").toUpperCase())
            onTap: {
                lock.save()
                root.closeRequested()
            }
            KeyNavigation.left: cancelButton
            KeyNavigation.up: list
        }
    }
}
