import QtQuick
import QtTest
import Vantri

Item {
    id: root
    width: 1280
    height: 720

    Component {
        id: layerComponent
        DialogLayer { anchors.fill: parent }
    }

    SignalSpy {
        id: closedSpy
        signalName: "closed"
    }

    TestCase {
        name: "PinCode"
        when: windowShown

        property int done: 0

        function type(text) {
            for (const ch of text)
                keyClick(ch)
        }

        // Opens the prompt and waits until the PIN box has the focus.
        function openPrompt() {
            done = 0
            const layer = createTemporaryObject(layerComponent, root)
            App.util.showLockAlert(() => done++)
            const dialog = layer.current
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            closedSpy.clear()
            closedSpy.target = dialog
            const widget = findChild(dialog.contentItem, "pinCodeWidget")
            verify(widget !== null)
            const input = findChild(widget, "pinInput")
            tryVerify(() => input.activeFocus, 2000, "focus moves into the PIN box after the first frame")
            return { dialog: dialog, widget: widget, input: input }
        }

        function test_titleAndSize() {
            const prompt = openPrompt()
            compare(prompt.dialog.title, "PARENT CONTROL")
            compare(prompt.dialog.width, 400)
            compare(prompt.dialog.height, 230)
            compare(findChild(prompt.widget, "cancelButton").title, "CANCEL")
            compare(findChild(prompt.widget, "okButton").title, "OK")
            compare(findChild(prompt.widget, "pinMessage").text, "")
            keyClick(Qt.Key_Escape)
            tryCompare(closedSpy, "count", 1)
        }

        function test_answers_data() {
            return [
                { tag: "right PIN, Enter", pin: "8362", how: "enter", opens: true },
                { tag: "right PIN, OK clicked", pin: "8362", how: "ok", opens: true },
                { tag: "right PIN, keys down to OK", pin: "8362", how: "keysToOk", opens: true },
                { tag: "right PIN, Cancel clicked", pin: "8362", how: "cancel", opens: false },
                { tag: "nothing typed, Escape", pin: "", how: "escape", opens: false },
            ]
        }
        function test_answers(data) {
            const prompt = openPrompt()
            type(data.pin)
            if (data.how === "enter") {
                keyClick(Qt.Key_Return)
            } else if (data.how === "ok") {
                mouseClick(findChild(prompt.widget, "okButton"))
            } else if (data.how === "keysToOk") {
                keyClick(Qt.Key_Down)
                verify(findChild(prompt.widget, "okButton").activeFocus)
                keyClick(Qt.Key_Space)
            } else if (data.how === "cancel") {
                mouseClick(findChild(prompt.widget, "cancelButton"))
            } else {
                keyClick(Qt.Key_Escape)
            }
            tryCompare(closedSpy, "count", 1)
            compare(done, data.opens ? 1 : 0)
        }

        function test_wrongPinClearsAndAsksAgain() {
            const prompt = openPrompt()
            const message = findChild(prompt.widget, "pinMessage")
            type("1111")
            keyClick(Qt.Key_Return)
            compare(message.text, "Please Introduce Correct PIN")
            compare(prompt.input.text, "")
            compare(closedSpy.count, 0)
            compare(done, 0)
            // Straight back in the box, so the next try needs no mouse.
            verify(prompt.input.activeFocus)
            type("0000")
            mouseClick(findChild(prompt.widget, "okButton"))
            compare(prompt.input.text, "")
            compare(closedSpy.count, 0)
            type("8362")
            keyClick(Qt.Key_Enter)
            tryCompare(closedSpy, "count", 1)
            compare(done, 1)
        }
    }
}
