import QtQuick
import QtQuick.Controls
import QtTest
import Vantri

Item {
    id: root
    width: 1280
    height: 720

    Component {
        id: toastComponent
        AppToast {}
    }
    Component {
        id: dialogComponent
        AlertDialog1 {}
    }
    Component {
        id: plainDialogComponent
        AlertDialog {}
    }
    Component {
        id: contentComponent
        Text { objectName: "dialogContent"; text: "inside" }
    }

    SignalSpy {
        id: closedSpy
        signalName: "closed"
    }

    TestCase {
        name: "Widgets"
        when: windowShown

        function test_toastShowsCentredThenAtItsPadding() {
            const toast = createTemporaryObject(toastComponent, root)
            verify(!toast.visible)
            App.util.showToast("Saved")
            tryCompare(toast, "visible", true)
            compare(toast.children[0].text, "Saved")
            compare(toast.width, 300)
            // Centred: half the height minus 30 from the bottom edge.
            compare(toast.y + toast.height, root.height - (root.height / 2 - 30))
            App.util.showToast("Next", 40, 500)
            // The second one waits its turn behind the first.
            compare(toast.children[0].text, "Saved")
            tryCompare(toast.children[0], "text", "Next", 1500)
            compare(toast.width, 500)
            compare(toast.y + toast.height, root.height - 40)
            tryCompare(toast, "visible", false, 1500)
        }

        // A form inside a dialog reports its errors as toasts: the toast is drawn over the
        // dialog, not hidden under it.
        function test_toastIsDrawnOverAnOpenDialog() {
            tryCompare(App.util.toasts, "active", false, 3000)
            const toast = createTemporaryObject(toastComponent, root)
            const dialog = createTemporaryObject(dialogComponent, root, {
                title: "PARENT CONTROL", content: contentComponent, width: 400, height: 230
            })
            dialog.open()
            tryCompare(dialog, "opened", true)
            waitForRendering(root)
            const before = grabImage(root)
            App.util.showToast("Wrong PIN")
            tryCompare(toast, "visible", true)
            waitForRendering(root)
            const after = grabImage(root)
            // A point of the toast, clear of its text, that lies on the dialog's panel.
            const point = toast.mapToItem(null, 14, toast.height / 2)
            const panel = dialog.background.mapToItem(null, 0, 0, dialog.width, dialog.height)
            verify(point.x > panel.x && point.x < panel.x + panel.width
                   && point.y > panel.y && point.y < panel.y + panel.height,
                   "the centred toast lies over the dialog")
            verify(!Qt.colorEqual(after.pixel(point.x, point.y), before.pixel(point.x, point.y)),
                   "the toast is drawn over the dialog")
            dialog.close()
            tryCompare(App.util.toasts, "active", false, 3000)
        }

        function test_dialog1ShowsTitleContentAndCloses() {
            const dialog = createTemporaryObject(dialogComponent, root, {
                title: "PARENT CONTROL", content: contentComponent, width: 400, height: 230
            })
            closedSpy.clear()
            closedSpy.target = dialog
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(dialog.width, 400)
            compare(dialog.height, 230)
            verify(findChild(dialog.contentItem, "dialogContent") !== null)
            keyClick(Qt.Key_Escape)
            closedSpy.wait()
        }

        function test_alertDialogCloseButton() {
            const dialog = createTemporaryObject(plainDialogComponent, root, {
                title: "Subtitles", content: contentComponent, height: 300
            })
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(dialog.width, 400)
            const close = findChild(dialog.contentItem, "closeButton")
            verify(close !== null)
            closedSpy.clear()
            closedSpy.target = dialog
            mouseClick(close)
            closedSpy.wait()
        }
    }
}
