import QtQuick
import Vantri

// The settings list of the home screen's settings panel: thirteen rows, each opening its
// dialog or, for the first, the playlist page. Titles follow the language at once.
// Not "ComponentBehavior: Bound": the dialog frame builds the contents in its own context.
Item {
    id: root
    objectName: "settingScreen"

    // The first row asks for the playlist page; the page stack's owner pushes it.
    signal openPlaylists()

    SettingsController {
        id: settings
        onPlaylistsRequested: root.openPlaylists()
        onDialogRequested: row => root.openDialog(row)
    }

    readonly property var dialogs: [
        null,
        { content: lockWidget, width: 420, height: 420 },
        { content: liveCategories, width: 520, height: 520 },
        { content: movieCategories, width: 520, height: 520 },
        { content: seriesCategories, width: 520, height: 520 },
        { content: accountDialog, width: 440, height: 170, titleColor: "orange" },
        { content: themeDialog, width: 620, height: 290 },
        { content: languageDialog, width: 400, height: 0 },
        { content: streamDialog, width: 400, height: 240 },
        { content: clearDialog, width: 420, height: 210, clearRow: 9 },
        { content: clearDialog, width: 420, height: 210, clearRow: 10 },
        { content: clearDialog, width: 420, height: 210, clearRow: 11 },
        { content: subtitleDialog, width: 400, height: 180 }
    ]
    // The row whose confirmation is open: the one clearing dialog serves rows 9 to 11.
    property int clearRow: -1

    function openDialog(row) {
        const dialog = root.dialogs[row]
        if (!dialog)
            return
        if (dialog.clearRow !== undefined)
            root.clearRow = dialog.clearRow
        // The language list grows with the languages, up to a limit beyond which it scrolls.
        const height = row === 7 ? Math.min(73 + settings.languages().length * 54, 520) : dialog.height
        App.util.dialogs.showAlertDialog1(dialog.content, height, settings.dialogTitle(row),
                                          dialog.width, 8, dialog.titleColor ?? "white")
    }

    ListView {
        id: list
        objectName: "settingList"
        anchors.fill: parent
        clip: true
        spacing: 2
        model: settings.titles
        // qmllint disable unqualified
        delegate: HomeCategoryItem {
            required property int index
            required property string modelData
            objectName: "settingRow" + index
            width: ListView.view.width
            title: modelData
            onTap: settings.activate(index)
            KeyNavigation.down: index + 1 < list.count ? list.itemAtIndex(index + 1) : null
            KeyNavigation.up: index > 0 ? list.itemAtIndex(index - 1) : null
            onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(index, ListView.Contain)
        }
        // qmllint enable unqualified
        // Every row exists at once, so Tab reaches the ones scrolled out of view.
        cacheBuffer: 2000
    }

    // qmllint disable unqualified
    Component {
        id: lockWidget
        SettingLockWidget {}
    }
    Component {
        id: liveCategories
        LockCategoryList { contentType: 3 } // channel
    }
    Component {
        id: movieCategories
        LockCategoryList { contentType: 0 } // movie
    }
    Component {
        id: seriesCategories
        LockCategoryList { contentType: 2 } // series
    }
    Component {
        id: accountDialog
        SettingAccountDialog { controller: settings }
    }
    Component {
        id: themeDialog
        SettingThemeDialog { controller: settings }
    }
    Component {
        id: languageDialog
        SettingLanguageDialog { controller: settings }
    }
    Component {
        id: streamDialog
        SettingStreamDialog { controller: settings }
    }
    Component {
        id: clearDialog
        SettingClearDialog {
            controller: settings
            row: root.clearRow
        }
    }
    Component {
        id: subtitleDialog
        SettingSubtitleDialog { controller: settings }
    }
    // qmllint enable unqualified
}
