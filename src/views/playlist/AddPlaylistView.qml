import QtQuick
import Vantri

// The add form: General (a playlist address) or XC (a host and an account). Save marks the
// empty fields; while the portal answers a spinner covers the form. Tab moves through the
// tabs, fields and buttons; Enter or Space works a focused tab or button.
FocusScope {
    id: root
    objectName: "addPlaylistView"
    readonly property alias form: form
    readonly property int languageRevision: App.util.languageRevision
    signal closeRequested()

    implicitWidth: 500
    implicitHeight: 550

    AddPlaylistController {
        id: form
        onCloseRequested: root.closeRequested()
    }
    TextController { id: nameText }
    TextController { id: urlText }
    TextController { id: userText }
    TextController { id: passwordText }

    Component.onCompleted: generalTab.forceActiveFocus()

    // A mode tab: a green line under the active one.
    component ModeTab: Item {
        id: tab
        property bool active
        property string title
        signal chosen()
        width: 120
        height: 44
        activeFocusOnTab: true

        Text {
            anchors.centerIn: parent
            text: tab.title
            font: App.fonts.titleMedium
            color: App.fonts.textColor
        }
        Rectangle {
            objectName: "activeLine"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 3
            color: Colors.green
            visible: tab.active
        }
        MouseArea {
            anchors.fill: parent
            onClicked: tab.chosen()
        }
        Keys.onReturnPressed: tab.chosen()
        Keys.onEnterPressed: tab.chosen()
        Keys.onSpacePressed: tab.chosen()
        FocusFrame {}
    }

    Column {
        id: fields
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        spacing: 14

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24
            ModeTab {
                id: generalTab
                objectName: "generalTab"
                active: form.isGeneral
                onChosen: form.isGeneral = true
                title: {
                    root.languageRevision // re-read on a language change
                    return App.util.getText("general", "General")
                }
            }
            ModeTab {
                objectName: "xcTab"
                active: !form.isGeneral
                onChosen: form.isGeneral = false
                title: {
                    root.languageRevision
                    return App.util.getText("xd", "XC")
                }
            }
        }
        NormalInputWidget {
            objectName: "nameInput"
            width: parent.width
            controller: nameText
            title: {
                root.languageRevision
                return App.util.getText("playlist_name", "Playlist Name")
            }
            hintText: ""
            isValid: form.nameValid
            onChanged: text => form.name = text
        }
        NormalInputWidget {
            objectName: "urlInput"
            width: parent.width
            controller: urlText
            title: "Playlist Url, or Host Url(For XC case)"
            hintText: "http://example.com:8080/playlist.m3u"
            isValid: form.urlValid
            onChanged: text => form.url = text
        }
        NormalInputWidget {
            objectName: "usernameInput"
            width: parent.width
            visible: !form.isGeneral
            controller: userText
            title: {
                root.languageRevision
                return App.util.getText("user_name", "Username")
            }
            isValid: form.usernameValid
            onChanged: text => form.username = text
        }
        NormalInputWidget {
            objectName: "passwordInput"
            width: parent.width
            visible: !form.isGeneral
            controller: passwordText
            title: {
                root.languageRevision
                return App.util.getText("password", "Password")
            }
            isValid: form.passwordValid
            onChanged: text => form.password = text
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20
        NormalBtn {
            objectName: "saveButton"
            width: 140
            height: 44
            radius: 8
            color: Colors.green
            title: {
                root.languageRevision
                return App.util.getText("save", "Save")
            }
            onTap: form.save()
        }
        NormalBtn {
            objectName: "cancelButton"
            width: 140
            height: 44
            radius: 8
            color: Colors.darkGrey
            borderColor: "white"
            title: {
                root.languageRevision
                return App.util.getText("cancel", "Cancel")
            }
            onTap: root.closeRequested()
        }
    }

    LoadingWidget {
        objectName: "savingSpinner"
        anchors.centerIn: parent
        size: 80
        visible: form.isSaving
    }
}
