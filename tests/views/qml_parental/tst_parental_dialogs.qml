import QtQuick
import QtQuick.Controls
import QtTest
import Vantri

Item {
    id: root
    width: 1280
    height: 720

    Component {
        id: layerComponent
        Item {
            anchors.fill: parent
            property alias dialogLayer: dialogs
            DialogLayer { id: dialogs; anchors.fill: parent }
            AppToast {}
        }
    }
    Component {
        id: lockWidget
        SettingLockWidget {}
    }
    Component {
        id: liveList
        LockCategoryList { contentType: 3 } // live channels
    }
    Component {
        id: movieList
        LockCategoryList { contentType: 0 } // movies
    }

    SignalSpy {
        id: closedSpy
        signalName: "closed"
    }

    TestCase {
        name: "ParentalDialogs"
        when: windowShown

        function initTestCase() {
            App.content.loadContents(String(samplePlaylistUrl))
            tryCompare(App.content, "status", 2, 5000) // LOADED
        }

        function init() {
            fixture.resetLockCode()
        }

        function type(text) {
            for (const ch of text)
                keyClick(ch)
        }

        // Opens `content` in the dark dialog frame, as the settings rows do, and waits for
        // its first frame.
        function open(content, height, title, objectName) {
            const top = createTemporaryObject(layerComponent, root)
            App.util.dialogs.showAlertDialog1(content, height, title, 420)
            const dialog = top.dialogLayer.current
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            closedSpy.clear()
            closedSpy.target = dialog
            const widget = findChild(dialog.contentItem, objectName)
            verify(widget !== null)
            return { dialog: dialog, widget: widget }
        }

        function openForm() {
            // A toast still showing would hold the next one back.
            tryCompare(App.util.toasts, "active", false, 3000)
            const form = open(lockWidget, 420, "PARENT CONTROL", "settingLockWidget")
            form.current = findChild(form.widget, "currentField")
            form.newField = findChild(form.widget, "newField")
            form.confirm = findChild(form.widget, "confirmField")
            tryVerify(() => form.current.activeFocus, 2000, "the current PIN field has the focus")
            return form
        }

        function test_labels() {
            const form = openForm()
            compare(findChild(form.widget, "currentLabel").text, "Password:")
            compare(findChild(form.widget, "newLabel").text, "Password:")
            compare(findChild(form.widget, "confirmLabel").text, "Confirm Password:")
            compare(findChild(form.widget, "okButton").title, "OK")
            compare(findChild(form.widget, "cancelButton").title, "Cancel")
            keyClick(Qt.Key_Escape)
            tryCompare(closedSpy, "count", 1)
        }

        // Typed with the keys only: Enter goes from field to field and checks in the last.
        function test_rules_data() {
            return [
                { tag: "empty current", current: "", next: "1234", confirm: "1234", marked: "current",
                  toast: "Please enter your current password" },
                { tag: "wrong current", current: "1111", next: "1234", confirm: "1234", marked: "current",
                  toast: "Current password does not match" },
                { tag: "empty new", current: "8362", next: "", confirm: "1234", marked: "new",
                  toast: "Please enter a new password" },
                { tag: "last digits differ", current: "8362", next: "1234", confirm: "1243", marked: "new confirm",
                  toast: "Password does not match" },
                { tag: "empty confirmation", current: "8362", next: "1234", confirm: "", marked: "confirm",
                  toast: "\"PIN code is required" },
            ]
        }
        function test_rules(data) {
            const form = openForm()
            type(data.current)
            keyClick(Qt.Key_Return)
            verify(form.newField.activeFocus)
            type(data.next)
            keyClick(Qt.Key_Return)
            verify(form.confirm.activeFocus)
            type(data.confirm)
            keyClick(Qt.Key_Return)

            compare(form.current.isValid, !data.marked.includes("current"))
            compare(form.newField.isValid, !data.marked.includes("new"))
            compare(form.confirm.isValid, !data.marked.includes("confirm"))
            // The first marked field takes the focus again.
            const first = data.marked.startsWith("current") ? form.current
                        : data.marked.startsWith("new") ? form.newField : form.confirm
            verify(first.activeFocus)
            compare(closedSpy.count, 0)
            compare(App.util.toasts.text, data.toast)
            toastIsOnTop(form.dialog)
            keyClick(Qt.Key_Escape)
            tryCompare(closedSpy, "count", 1)
        }

        // The toast is drawn over the dialog and its dimmed backdrop, not under them: it
        // shares their parent, the window's overlay, and stacks above each of them.
        function toastIsOnTop(dialog) {
            const overlay = root.Overlay.overlay
            const toast = findChild(overlay, "toastText")
            verify(toast !== null)
            verify(toast.visible)
            const frame = toast.parent
            compare(frame.parent, overlay)
            compare(dialog.contentItem.parent.parent, overlay)
            let others = 0
            for (let i = 0; i < overlay.children.length; ++i) {
                const child = overlay.children[i]
                if (child === frame)
                    continue
                ++others
                verify(child.z < frame.z, "an overlay item stacks over the toast")
            }
            verify(others >= 2) // the dialog and its backdrop
        }

        function test_changeWithMouseAndKeys() {
            const form = openForm()
            type("8362")
            mouseClick(form.newField)
            type("2468")
            keyClick(Qt.Key_Down)
            verify(form.confirm.activeFocus)
            type("2468")
            keyClick(Qt.Key_Down)
            const ok = findChild(form.widget, "okButton")
            verify(ok.activeFocus)
            keyClick(Qt.Key_Space)
            tryCompare(closedSpy, "count", 1)
            compare(App.util.toasts.text, "Your parent account password changed successfully")
            tryVerify(() => fixture.sentPins().includes("2468"), 5000)
            // The PIN prompt now takes the new PIN and refuses the old one.
            const again = openForm()
            type("8362")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            compare(App.util.toasts.text, "Current password does not match")
            verify(!again.current.isValid)
            keyClick(Qt.Key_Escape)
            tryCompare(closedSpy, "count", 1)
        }

        function test_cancelKeepsThePin() {
            const form = openForm()
            type("2468")
            keyClick(Qt.Key_Down)
            type("1357")
            keyClick(Qt.Key_Down)
            type("1357")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Right)
            verify(findChild(form.widget, "cancelButton").activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
            compare(fixture.sentPins().includes("1357"), false)
        }

        function test_markedFieldPicture() {
            if (typeof screenshotDir === "undefined")
                skip("no picture folder")
            const form = openForm()
            type("8362")
            keyClick(Qt.Key_Return)
            type("1234")
            keyClick(Qt.Key_Return)
            type("1243")
            keyClick(Qt.Key_Return)
            verify(!form.confirm.isValid)
            wait(100)
            let saved = false
            verify(root.Window.window.contentItem.grabToImage(function(result) { saved = result.saveToFile(screenshotDir + "/change-pin-dialog.png") }))
            tryVerify(() => saved, 3000)
            keyClick(Qt.Key_Escape)
            tryCompare(closedSpy, "count", 1)
        }

        // ---- hidden categories -------------------------------------------------------

        function test_hideWithKeysAndMouse() {
            fixture.setLockedChannels("")
            tryCompare(App.util.toasts, "active", false, 3000)
            const opened = open(liveList, 480, "Selct TV Categories you want to hide", "lockCategoryList")
            const view = findChild(opened.widget, "categoryList")
            tryVerify(() => view.currentItem && view.currentItem.activeFocus, 2000, "the first row has the focus")
            compare(view.count, 6)
            const shown = []
            for (let i = 0; i < view.count; ++i)
                shown.push(view.itemAtIndex(i).title)
            compare(shown.sort(), ["Documentary", "Kids", "Music", "News", "Sport", "XXX Late"])
            const first = view.currentItem
            const firstTitle = first.title
            keyClick(Qt.Key_Space)
            verify(first.isSelected)
            verify(first.activeFocus)
            verify(findChild(first, "focusFrame").visible)
            keyClick(Qt.Key_Down)
            const second = view.currentItem
            verify(second.activeFocus)
            keyClick(Qt.Key_Return)
            verify(second.isSelected)
            keyClick(Qt.Key_Return)
            verify(!second.isSelected)
            mouseClick(second)
            verify(second.isSelected)
            // Down past the last row reaches the buttons.
            for (let i = 0; i < view.count; ++i)
                keyClick(Qt.Key_Down)
            const ok = findChild(opened.widget, "okButton")
            verify(ok.activeFocus)
            compare(ok.title, "OK")
            compare(findChild(opened.widget, "cancelButton").title, "CANCEL")
            if (typeof screenshotDir !== "undefined") {
                let saved = false
                verify(root.Window.window.contentItem.grabToImage(function(result) { saved = result.saveToFile(screenshotDir + "/hide-categories-dialog.png") }))
                tryVerify(() => saved, 3000)
            }
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
            const stored = fixture.lockedChannels().split(",")
            compare(stored.length, 2)

            // The movie list shows the same list: ids of the live kind are kept beside its own.
            const movies = open(movieList, 480, "Selct Movie Categories you want to hide", "lockCategoryList")
            const movieView = findChild(movies.widget, "categoryList")
            tryVerify(() => movieView.currentItem && movieView.currentItem.activeFocus, 2000)
            compare(movieView.count, 3)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Escape)
            tryCompare(closedSpy, "count", 1)
            compare(fixture.lockedChannels().split(",").length, 2)
            fixture.setLockedChannels("")
        }
    }
}
