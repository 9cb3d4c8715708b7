import QtQuick
import QtTest
import Vantri

Item {
    id: root
    width: 1280
    height: 720

    Component {
        id: buttonComponent
        NormalBtn {
            property int taps: 0
            width: 160
            height: 40
            title: "Save"
            onTap: taps++
        }
    }
    Component {
        id: inputComponent
        NormalInputWidget {
            property var edits: []
            width: 400
            title: "Name"
            hintText: "Type a name"
            controller: TextController {}
            onChanged: (text) => edits.push(text)
        }
    }
    Component {
        id: lockComponent
        LockInputWidget {
            width: 300
            controller: TextController {}
        }
    }
    Component {
        id: submittingLockComponent
        LockInputWidget {
            property var submitted: []
            property bool focusedAtSubmit: true
            width: 300
            controller: TextController {}
            focusNode: FocusNode {}
            onSubmit: (text) => {
                submitted.push(text)
                focusedAtSubmit = focusNode.hasFocus
            }
        }
    }
    Component {
        id: checkComponent
        CheckItem {
            property int taps: 0
            width: 400
            title: "Sports"
            onTap: taps++
        }
    }
    Component {
        id: backComponent
        BackBtn {
            property int presses: 0
            onPressed: presses++
        }
    }
    Component {
        id: backgroundComponent
        BackgroundWidget {
            anchors.fill: parent
            Text { objectName: "pageChild"; text: "page" }
        }
    }
    Component {
        id: loadingComponent
        LoadingWidget { size: 80 }
    }
    Component {
        id: screenComponent
        Rectangle {
            property int calls: 0
            property alias hook: hook
            width: 200
            height: 200
            color: "red"
            AfterLayoutMixin {
                id: hook
                onAfterFirstLayout: parent.calls++
            }
        }
    }
    Component {
        id: copyComponent
        CopyTextWidget {
            text: "00:1A:2B:3C:4D:5E"
            leadingWidth: 40
        }
    }
    Component {
        id: pasteComponent
        TextEdit {}
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function type(text) {
            for (const ch of text)
                keyClick(ch)
        }

        function test_buttonActivation_data() {
            return [
                { tag: "click", key: 0 },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space },
            ]
        }
        function test_buttonActivation(data) {
            const button = createTemporaryObject(buttonComponent, root)
            if (data.key === 0) {
                mouseClick(button)
            } else {
                button.forceActiveFocus()
                keyClick(data.key)
            }
            compare(button.taps, 1)
        }

        function test_buttonFocusIsVisible() {
            const button = createTemporaryObject(buttonComponent, root)
            const frame = findChild(button, "focusFrame")
            verify(!frame.visible)
            button.forceActiveFocus()
            verify(frame.visible)
            tryCompare(button, "scale", 1.06)
        }

        function test_buttonTextStyle_data() {
            return [
                { tag: "none given: body-medium", style: null, expected: App.fonts.bodyMedium },
                { tag: "title-large given", style: App.fonts.titleLarge, expected: App.fonts.titleLarge },
            ]
        }
        function test_buttonTextStyle(data) {
            const button = createTemporaryObject(buttonComponent, root, { textStyle: data.style })
            const title = findChild(button, "buttonTitle")
            compare(title.font.pixelSize, data.expected.pixelSize)
            compare(title.font.weight, data.expected.weight)
            compare(title.font.letterSpacing, data.expected.letterSpacing)
        }

        function test_inputReportsEveryEditAndEnterOnlyLeaves() {
            const input = createTemporaryObject(inputComponent, root)
            const field = findChild(input, "inputField")
            const hint = findChild(input, "inputHint")
            verify(hint.visible)
            input.forceActiveFocus()
            verify(field.activeFocus)
            type("abc")
            compare(input.edits, ["a", "ab", "abc"])
            compare(input.controller.text, "abc")
            verify(!hint.visible)
            keyClick(Qt.Key_Return)
            verify(!field.activeFocus)
            compare(input.edits.length, 3)
            // The caller owns the value: clearing it clears the box.
            input.controller.text = ""
            compare(field.text, "")
        }

        function test_lockInputLimits_data() {
            return [
                { tag: "four digits", typed: "1234", expected: "1234" },
                { tag: "fifth digit refused", typed: "123456", expected: "1234" },
                { tag: "letters refused", typed: "1a2b", expected: "12" },
            ]
        }
        function test_lockInputLimits(data) {
            const lock = createTemporaryObject(lockComponent, root)
            const field = findChild(lock, "pinInput")
            lock.forceActiveFocus()
            type(data.typed)
            compare(field.text, data.expected)
            compare(lock.controller.text, data.expected)
            // Hidden behind dots.
            compare(field.displayText, "\u2022".repeat(data.expected.length))
        }

        function test_lockInputEnterLeavesThenSubmits() {
            const lock = createTemporaryObject(submittingLockComponent, root)
            lock.focusNode.requestFocus()
            verify(lock.focusNode.hasFocus)
            type("4321")
            keyClick(Qt.Key_Return)
            compare(lock.submitted, ["4321"])
            verify(!lock.focusedAtSubmit)
            verify(!lock.focusNode.hasFocus)
        }

        function test_lockInputEnterWithoutSubmitOnlyLeaves() {
            const lock = createTemporaryObject(lockComponent, root)
            const field = findChild(lock, "pinInput")
            lock.forceActiveFocus()
            type("12")
            keyClick(Qt.Key_Enter)
            verify(!field.activeFocus)
            compare(field.text, "12")
        }

        function test_checkItemHoverAndTap() {
            const item = createTemporaryObject(checkComponent, root)
            verify(!item.isHovered)
            mouseMove(item, 20, 20)
            tryCompare(item, "isHovered", true)
            verify(Qt.colorEqual(item.color, Qt.rgba(1, 1, 1, 0.24)))
            mouseMove(root, item.width + 100, item.height + 100)
            tryCompare(item, "isHovered", false)
            mouseClick(item)
            item.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(item.taps, 2)
        }

        function test_checkItemSelection() {
            const item = createTemporaryObject(checkComponent, root, { isSelected: false })
            const box = findChild(item, "checkBox")
            const empty = box.text
            verify(Qt.colorEqual(item.border.color, "transparent"))
            item.isSelected = true
            verify(box.text !== empty)
            verify(Qt.colorEqual(item.border.color, Colors.amber))
        }

        function test_backButton() {
            const back = createTemporaryObject(backComponent, root)
            mouseClick(back)
            back.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(back.presses, 2)
        }

        function test_backgroundFollowsTheTheme_data() {
            return [
                { tag: "default page ignores the theme", isDefault: true, theme: "background1.jpg", file: "background.jpg" },
                { tag: "chosen theme", isDefault: false, theme: "background2.jpg", file: "background2.jpg" },
                { tag: "empty theme name", isDefault: false, theme: "", file: "background.jpg" },
            ]
        }
        function test_backgroundFollowsTheTheme(data) {
            const page = createTemporaryObject(backgroundComponent, root, { isDefault: data.isDefault })
            const image = findChild(page, "backgroundImage")
            verify(findChild(page, "pageChild") !== null)
            App.theme.selectTheme(data.theme)
            tryVerify(() => image.source.toString() === "qrc:/assets/images/" + data.file)
            compare(image.status, Image.Ready)
            App.theme.selectTheme("background.jpg")
            tryCompare(App.theme, "imageFile", "background.jpg")
        }

        function test_loadingTurnsOnceEvery1200ms() {
            const spinner = createTemporaryObject(loadingComponent, root)
            compare(spinner.implicitWidth, 80)
            // Time the wraps of the phase from 1 back to 0: one per turn.
            const wraps = []
            let last = spinner.phase
            spinner.phaseChanged.connect(() => {
                if (spinner.phase < last)
                    wraps.push(Date.now())
                last = spinner.phase
            })
            tryVerify(() => wraps.length >= 3, 5000)
            for (let i = 1; i < wraps.length; ++i) {
                const turn = wraps[i] - wraps[i - 1]
                verify(turn > 1000 && turn < 1500, "turn took " + turn + " ms")
            }
        }

        function test_afterFirstLayoutOncePerInstance() {
            const first = createTemporaryObject(screenComponent, root)
            // Not before a frame has drawn it.
            compare(first.calls, 0)
            tryCompare(first, "calls", 1)
            verify(first.hook.laidOut)
            // Later frames, from redraws and a resize, do not call it again.
            for (let i = 0; i < 5; ++i) {
                first.color = i % 2 ? "red" : "blue"
                first.width += 10
                wait(30)
            }
            compare(first.calls, 1)
            const second = createTemporaryObject(screenComponent, root)
            tryCompare(second, "calls", 1)
            wait(100)
            compare(first.calls, 1)
            compare(second.calls, 1)
        }

        function test_copyPutsTheTextOnTheClipboard_data() {
            return [
                { tag: "with a message", message: "Copied", toast: true },
                { tag: "empty message copies silently", message: "", toast: false },
            ]
        }
        function test_copyPutsTheTextOnTheClipboard(data) {
            // Let an earlier toast run out.
            tryCompare(App.util.toasts, "active", false, 3000)
            const copy = createTemporaryObject(copyComponent, root, { message: data.message })
            mouseClick(findChild(copy, "copyButton"))
            compare(App.util.toasts.active, data.toast)
            if (data.toast)
                compare(App.util.toasts.text, "Copied")
            // Read the clipboard back the way a user would: paste it.
            const paste = createTemporaryObject(pasteComponent, root)
            paste.paste()
            compare(paste.text, copy.text)
        }
    }
}
