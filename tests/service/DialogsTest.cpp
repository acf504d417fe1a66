// The calibration and customer-ID dialogs as the user meets them: what each
// entry becomes as it is typed or pasted, and what the buttons leave behind.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/SharedState.h"
#include "service/frmCUST.h"
#include "service/frmCalib.h"
#include "support/Helpers.h"

namespace {

// Looks a widget up by its object name. A wrong name is reported with that name, but null is still
// returned, because a function with a return value can use EXPECT and not ASSERT.
template <typename T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Runs the user's part once the modal dialog is up.
void whenShown(std::function<void()> user) { QTimer::singleShot(0, std::move(user)); }

}  // namespace

// Each case gets its own log, shared state and dialog, so nothing carries over. The user's part is
// queued first and then runModal blocks. The lambda runs inside that modal loop and has to end the
// dialog itself, which also keeps the locals it captures by reference alive while it runs.
TEST(CalibrationDialog, EntryRules) {
    struct Case {
        const char* name;
        QString input;
        bool paste;  // all at once, as a paste does
        QString shown;
        QStringList messages;
        QString sent;  // CalibConc after "Enter"
    };
    // Typed cases are judged after each key, pasted ones as a whole. Typing "1e2" takes the 1,
    // refuses the e with one message and takes the 2, leaving "12"; pasting it leaves nothing.
    // "150" passes through 1 and 15 and is emptied only at the last key, with no message.
    const Case cases[] = {
        {"two digits", "25", false, "25", {}, "25"},
        {"decimal comma", "2,5", false, "2,5", {}, "2.5"},
        {"100 stays", "100", false, "100", {}, "100"},
        {"above 100 is emptied silently", "150", false, "", {}, ""},
        {"cut to 12.34", "12.345", false, "12.34", {}, "12.34"},
        {"cut to 0.1234", "0.12345", false, "0.1234", {}, "0.1234"},
        {"leading point pasted", ".5", true, "", {"Bad Data"}, ""},
        {"leading comma pasted", ",5", true, "", {"Bad Data"}, ""},
        {"leading point typed: the digit after it stays", ".5", false, "5", {"Bad Data"}, "5"},
        {"minus pasted", "-5", true, "", {"Bad Data"}, ""},
        {"exponent pasted", "1e2", true, "", {"Bad Data"}, ""},
        {"exponent typed: the letter is refused", "1e2", false, "12", {"Bad Data"}, "12"},
        {"a line break in a paste", "2\r5", true, "", {"Bad Data"}, ""},
        {"a second point", "1.2.5", false, "1.25", {"Bad Data"}, "1.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::MessageLog log;
        SharedState st;
        frmCalib dlg(st);
        auto* txt = child<QLineEdit>(dlg, "txtConc");
        auto* enter = child<QPushButton>(dlg, "cmdEnter");
        whenShown([&] {
            EXPECT_FALSE(enter->isEnabled());
            // insert hands over the whole string in one change, while keyClicks sends one key
            // event per character; the two routes give different results for the same input.
            if (c.paste) txt->insert(c.input);
            else QTest::keyClicks(txt, c.input);
            EXPECT_EQ(txt->text(), c.shown);
            // "Enter" can be pressed exactly when the field holds something, so an empty
            // concentration cannot be sent by the button.
            EXPECT_EQ(enter->isEnabled(), !c.shown.isEmpty());
            EXPECT_EQ(log.texts(), c.messages);
            // Either branch must end the dialog, or runModal would not return. With an empty field
            // the button is disabled and click() would do nothing, so reject() is used.
            if (enter->isEnabled()) enter->click();
            else dlg.reject();
        });
        dlg.runModal();
        // The sent text may differ from the shown one: "2,5" stays as typed in the field but
        // arrives as "2.5".
        EXPECT_EQ(st.CalibConc, c.sent);
    }
}

// One dialog object is shown three times, to prove that neither the field nor the result keeps
// anything from the showing before.
TEST(CalibrationDialog, CancelAndCloseSendNothing) {
    testutil::MessageLog log;
    SharedState st;
    frmCalib dlg(st);
    EXPECT_EQ(dlg.windowTitle(), "Gas Concentration");
    auto* txt = child<QLineEdit>(dlg, "txtConc");
    EXPECT_EQ(child<QLabel>(dlg, "Label1")->text(), "Gas Concentration");
    EXPECT_EQ(txt->accessibleName(), "Gas Concentration");
    EXPECT_EQ(child<QPushButton>(dlg, "cmdEnd")->text(), "Cancel");

    // A leftover value makes the check meaningful: the result must become empty, so a dialog that
    // merely left CalibConc alone would fail.
    st.CalibConc = "earlier";
    whenShown([&] {
        QTest::keyClicks(txt, "25");
        child<QPushButton>(dlg, "cmdEnd")->click();
    });
    dlg.runModal();
    EXPECT_EQ(st.CalibConc, "");

    st.CalibConc = "earlier";
    whenShown([&] {
        EXPECT_EQ(txt->text(), "");  // every showing starts empty
        QTest::keyClicks(txt, "25");
        dlg.close();  // the close box
    });
    dlg.runModal();
    EXPECT_EQ(st.CalibConc, "");

    // The Return key is "Enter".
    whenShown([&] {
        QTest::keyClicks(txt, "7");
        QTest::keyClick(txt, Qt::Key_Return);
    });
    dlg.runModal();
    EXPECT_EQ(st.CalibConc, "7");
    EXPECT_TRUE(log.messages.empty());
}

// The same dialog is used first in its modeless reading form and then in its modal writing form,
// so the switch between them is tested as well as each form.
TEST(CustomerIdDialog, ReadingAndWritingForms) {
    testutil::MessageLog log;
    frmCUST dlg;
    EXPECT_EQ(dlg.windowTitle(), "CUSTOMER ID");
    auto* id = child<QLineEdit>(dlg, "txtCUSTN");
    auto* newId = child<QLineEdit>(dlg, "txtNewID");
    auto* set = child<QPushButton>(dlg, "cmdSet");
    auto* label = child<QLabel>(dlg, "Label1");
    EXPECT_EQ(child<QLabel>(dlg, "lblCUST")->text(), "CUST ID =");
    EXPECT_EQ(label->text(), "NEW ID =");
    EXPECT_EQ(child<QPushButton>(dlg, "cmdOK")->text(), "Close");

    // This call returns while the window stays open, so the checks can follow it directly without
    // whenShown.
    dlg.showForReading();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.isModal());
    EXPECT_FALSE(newId->isVisible());
    EXPECT_FALSE(label->isVisible());
    EXPECT_FALSE(set->isVisible());
    EXPECT_FALSE(id->isEnabled());
    dlg.setIdText("CUSTOMER-00001");
    // A screen reader hears the field by its label and the ID as its value.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(id);
    // An ASSERT, because the next lines use the pointer.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "CUST ID =");
    EXPECT_EQ(a->text(QAccessible::Value), "CUSTOMER-00001");
    EXPECT_EQ(a->text(QAccessible::Description), "CUST ID =");
    // Leaves a status text in the field on purpose; the writing form below must not show it as an
    // ID.
    dlg.setIdStatus("Time Out");

    // Expectations inside a lambda that never ran would count as passed, so the flag proves that
    // it did run.
    bool ran = false;
    whenShown([&] {
        ran = true;
        EXPECT_TRUE(dlg.isModal());
        EXPECT_TRUE(newId->isVisible());
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(set->isVisible());
        EXPECT_TRUE(id->isEnabled());
        // A new ID starts from an empty field: "Time Out" is not offered as one.
        EXPECT_EQ(id->text(), "");
        EXPECT_FALSE(dlg.idIsStatus());
        child<QPushButton>(dlg, "cmdOK")->click();
    });
    // Blocks until the click on cmdOK in the lambda closes the dialog.
    dlg.showForWriting();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(log.messages.empty());
}

// The field holds either an ID or a status text, and idIsStatus tells which. Each case sets one of
// them, adds input at the end and checks the text, the flag and the messages.
TEST(CustomerIdDialog, IdFieldRules) {
    struct Case {
        const char* name;
        QString before;  // what the field holds
        bool beforeIsStatus;
        QString input;
        bool paste;
        QString shown;
        bool isStatus;
        QStringList messages;
    };
    // A refused paste is refused whole: "\rZERO" after "AB" leaves "AB", not "ABZERO". The typed X
    // is added to "Time Out" rather than replacing it, and the flag drops because the text is now
    // the user's.
    const Case cases[] = {
        {"typed", "", false, "ABC", false, "ABC", false, {}},
        {"Latin-1 letters",
         "",
         false,
         QString::fromLatin1("M\xfcller"),
         true,
         QString::fromLatin1("M\xfcller"),
         false,
         {}},
        {"a paste with a CR keeps what stood", "AB", false, "\rZERO", true, "AB", false, {"Bad Data"}},
        {"a tab", "AB", false, "\t", true, "AB", false, {"Bad Data"}},
        {"outside Latin-1", "AB", false, QString(QChar(0x0416)), true, "AB", false, {"Bad Data"}},
        {"typing over a status makes an ID", "Time Out", true, "X", false, "Time OutX", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::MessageLog log;
        frmCUST dlg;
        auto* id = child<QLineEdit>(dlg, "txtCUSTN");
        bool pressed = false;
        dlg.setSetHandler([&] { pressed = true; });
        whenShown([&] {
            // The starting text goes in once the dialog is up, because showForWriting empties a
            // field that holds a status.
            if (c.beforeIsStatus) dlg.setIdStatus(c.before);
            else dlg.setIdText(c.before);
            id->setFocus();
            // Moves the cursor to the end without selecting; input would replace selected text
            // instead of following it.
            id->end(false);
            if (c.paste) id->insert(c.input);
            else QTest::keyClicks(id, c.input);
            EXPECT_EQ(id->text(), c.shown);
            EXPECT_EQ(dlg.idIsStatus(), c.isStatus);
            EXPECT_EQ(log.texts(), c.messages);
            child<QPushButton>(dlg, "cmdSet")->click();
            EXPECT_TRUE(pressed);
            // Ends the modal run, so that showForWriting returns and the next case can start.
            dlg.close();
        });
        dlg.showForWriting();
    }
}
