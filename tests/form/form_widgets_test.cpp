// The shared input blocks: the labelled input and the note box with its placeholder.

#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "support/test_app.h"

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Tests compare the box with this text and also type it, to show that the same words can be either
// the hint or a real note.
const QString PLACEHOLDER = "e.g. Shelf A, crate 2, or anything you'd like to remember";

class NoteBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = &t.start();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app));
        auto [container, made] = note_input(app->shell().main, app->services().palette());
        app->shell().main_layout->addWidget(container);
        box = made;
        other = new QLineEdit(app->shell().main);
        app->shell().main_layout->addWidget(other);
        process_events();
    }

    // An ASSERT inside a helper leaves only the helper. The test goes on, already marked as
    // failed.
    void focus_box()
    {
        box->setFocus(Qt::MouseFocusReason);
        process_events();
        ASSERT_TRUE(box->hasFocus());
    }
    // The box loses the focus because the line edit takes it, which is what a user moving to the
    // next field causes.
    void leave_box()
    {
        other->setFocus(Qt::TabFocusReason);
        process_events();
        ASSERT_FALSE(box->hasFocus());
    }
    // The placeholder and a real note differ in this palette role: MUTED for the first, TEXT for
    // the second.
    QColor text_colour() const { return box->palette().color(QPalette::Text); }

    TestApp t;
    VinylApp* app = nullptr;
    NoteBox* box = nullptr;
    QLineEdit* other = nullptr;
};

}  // namespace

TEST_F(NoteBoxTest, NeverFocusedShowsPlaceholderAndYieldsNothing)
{
    EXPECT_TRUE(box->note_placeholder());
    EXPECT_EQ(box->toPlainText(), PLACEHOLDER);
    EXPECT_EQ(text_colour(), palette_for("dark").MUTED);
    EXPECT_EQ(note_value(box), "");
}

TEST_F(NoteBoxTest, FocusClearsPlaceholderAndTypingItsWordsStoresThem)
{
    focus_box();
    EXPECT_FALSE(box->note_placeholder());
    EXPECT_EQ(box->toPlainText(), "");
    EXPECT_EQ(text_colour(), palette_for("dark").TEXT);

    // The flag decides, not the text.
    QTest::keyClicks(box, PLACEHOLDER);
    leave_box();
    EXPECT_FALSE(box->note_placeholder());
    EXPECT_EQ(note_value(box), PLACEHOLDER);
    EXPECT_EQ(text_colour(), palette_for("dark").TEXT);
}

TEST_F(NoteBoxTest, BlankNoteBringsPlaceholderBackOnLeaving)
{
    focus_box();
    QTest::keyClicks(box, "   ");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, " \t");
    leave_box();
    EXPECT_TRUE(box->note_placeholder());
    EXPECT_EQ(box->toPlainText(), PLACEHOLDER);
    EXPECT_EQ(text_colour(), palette_for("dark").MUTED);
    EXPECT_EQ(note_value(box), "");

    // And again: the second round behaves like the first.
    focus_box();
    EXPECT_EQ(box->toPlainText(), "");
}

// The swaps between placeholder and empty box must stay out of the undo history. Otherwise undo
// could put the hint's words back while the flag is off, and note_value() would return them as a
// note.
TEST_F(NoteBoxTest, UndoNeverBringsPlaceholderBack)
{
    focus_box();
    // Nothing has been typed yet, so the one thing undo could find here is the clearing of the
    // placeholder.
    box->undo();
    EXPECT_EQ(box->toPlainText(), "");

    QTest::keyClicks(box, "crate 7");
    // More undo steps than the single typed run should need; the extra ones must find nothing
    // older.
    box->undo();
    box->undo();
    box->undo();
    EXPECT_EQ(box->toPlainText(), "");
    EXPECT_FALSE(box->note_placeholder());

    // After a round trip through the placeholder nothing is left to undo either.
    QTest::keyClicks(box, "  ");
    leave_box();
    focus_box();
    box->undo();
    EXPECT_EQ(box->toPlainText(), "");
}

TEST_F(NoteBoxTest, LoadedNoteShowsInTextColourAndReadsBackTrimmed)
{
    set_note_value(box, QString("  Shelf B\nsecond line \n"));
    EXPECT_FALSE(box->note_placeholder());
    EXPECT_EQ(text_colour(), palette_for("dark").TEXT);
    EXPECT_EQ(note_value(box), "Shelf B\nsecond line");
    box->undo();  // loading is not an edit the user can undo
    EXPECT_EQ(note_value(box), "Shelf B\nsecond line");

    // An empty (or missing) note leaves the box empty, without the placeholder,
    // until the box has had the focus and lost it.
    set_note_value(box, std::nullopt);
    EXPECT_EQ(box->toPlainText(), "");
    EXPECT_FALSE(box->note_placeholder());
    focus_box();
    leave_box();
    EXPECT_TRUE(box->note_placeholder());
}

// toPlainText() alone would not do: Qt turns no-break spaces into plain spaces there, and line and
// paragraph separators into line breaks.
TEST_F(NoteBoxTest, NoteKeepsEveryCharacterNobodyTyped)
{
    // No-break spaces, line and paragraph separators and carriage returns read back as
    // they went in, unedited; after an edit the document's own characters are kept and
    // only its paragraph breaks read as "\n".
    const QString odd = QString::fromUtf8("Shelf\u00a0A\u2028crate\u20292\r\nend");
    set_note_value(box, odd);
    EXPECT_EQ(note_value(box), odd);

    // Without carriage returns or paragraph separators, as those become paragraph breaks in the
    // document and could not be read back after an edit.
    const QString typed = QString::fromUtf8("a\u00a0b\u2028c");
    set_note_value(box, typed);
    focus_box();
    // Loading leaves the cursor at the start, so without this the typed letters would go in front
    // of the note.
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, "d");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, "e");
    EXPECT_EQ(note_value(box), typed + QString::fromUtf8("d\ne"));
    // Typing and undoing it all gives back the loaded text exactly.
    set_note_value(box, odd);
    QTest::keyClicks(box, "x");
    box->undo();
    // The document holds "\r\n" and U+2029 alike as paragraph breaks, so this exact text cannot be
    // rebuilt from it; it has to come from what was loaded.
    EXPECT_EQ(note_value(box), odd);
}

TEST_F(NoteBoxTest, TextDroppedOnThePlaceholderIsKept)
{
    ASSERT_TRUE(box->note_placeholder());
    QMimeData mime;
    mime.setText("crate 9");
    const QPoint at(20, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &drop);
    process_events();

    EXPECT_FALSE(box->note_placeholder());
    EXPECT_EQ(box->toPlainText(), "crate 9");
    EXPECT_EQ(text_colour(), palette_for("dark").TEXT);
    EXPECT_EQ(note_value(box), "crate 9");
}

TEST_F(NoteBoxTest, ThreeLinesFitAndLongWordsWrapInsideTheBox)
{
    set_note_value(box, QString("one\ntwo\nthree"));
    process_events();
    // A scroll range of 0 means that the whole text is visible.
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0) << "three lines must show without scrolling";
    // The fourth line shows that the box holds three lines and no more.
    set_note_value(box, QString("one\ntwo\nthree\nfour"));
    process_events();
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);

    // A word wider than the box (a link, say) is broken rather than cut off at the edge.
    set_note_value(box, "https://example.com/" + QString(300, 'a'));
    process_events();
    const QTextLayout* layout = box->document()->firstBlock().layout();
    // Also guards the loop: a block that was not laid out has no lines, and the loop would then
    // pass without checking anything.
    ASSERT_GT(layout->lineCount(), 1);
    for (int i = 0; i < layout->lineCount(); ++i)
        EXPECT_LE(layout->lineAt(i).naturalTextWidth(), box->viewport()->width()) << "line " << i;
}

// note_value() takes a plain QPlainTextEdit too. Having no placeholder flag, its text counts as a
// note even when it equals the hint; only the trailing line break is trimmed.
TEST_F(NoteBoxTest, PlainTextBoxWithoutFlagCountsAsHoldingANote)
{
    QPlainTextEdit plain;
    plain.setPlainText(PLACEHOLDER + "\n");
    EXPECT_EQ(note_value(&plain), PLACEHOLDER);
}

TEST_F(NoteBoxTest, AlbumVariantAddsHintAndCaptionIsTranslated)
{
    auto [plain_container, plain_box] = note_input(app->shell().main, app->services().palette());
    EXPECT_EQ(plain_container->findChildren<LocalizedLabel*>().size(), 1);
    EXPECT_EQ(plain_container->findChild<LocalizedLabel*>()->text(), "Personal note (optional)");

    auto [album_container, album_box] = note_input(app->shell().main, app->services().palette(), true);
    QStringList texts;
    for (auto* label : album_container->findChildren<LocalizedLabel*>())
        texts << label->text();
    EXPECT_EQ(texts, QStringList({"Personal note (optional)", "This note will be saved for every track on the album."}));
    (void)plain_box;
    (void)album_box;
}

TEST(FormEntry, RequiredFieldGetsMarkerAndInputReadsBack)
{
    TestApp t;
    VinylApp& app = t.start();
    auto [cell, input] = form_entry(app.shell().main, app.services().palette(), "Artist", true);
    auto [cell2, input2] = form_entry(app.shell().main, app.services().palette(), "Album");
    ASSERT_TRUE(cell->isAncestorOf(input));
    EXPECT_EQ(cell->findChild<LocalizedLabel*>()->text(), "Artist *");
    EXPECT_EQ(cell2->findChild<LocalizedLabel*>()->text(), "Album");
    EXPECT_EQ(input->palette().color(QPalette::Base), palette_for("dark").FIELD);
    EXPECT_EQ(input->palette().color(QPalette::Text), palette_for("dark").TEXT);
    (void)input2;
}

TEST(OutlinedLineEdit, DrawsItsOutlineAndKeepsATrailingControlInsideItAtEveryWidth)
{
    TestApp t;
    VinylApp& app = t.start();
    auto* input = new OutlinedLineEdit(app.shell().main, palette_for("dark").FIELD, palette_for("dark").BORDER, palette_for("dark").TEXT);
    input->setFont(ui_font(11));
    input->set_padding(12, 11, 4, 11);
    auto* control = new QLabel("Tap", input);
    input->set_trailing(control, 4);
    input->show();
    const int across = control->sizeHint().width();
    // The text keeps its padding inside the outline and stops before the control.
    EXPECT_EQ(input->textMargins(), QMargins(13, 12, 1 + 4 + across + 4, 12));
    // As tall as a plain input with the same padding inside a one-pixel outline.
    QLineEdit plain;
    plain.setFrame(false);
    plain.setFont(input->font());
    plain.setTextMargins(12, 11, 12, 11);
    EXPECT_EQ(input->sizeHint().height(), plain.sizeHint().height() + 2);

    for (int width : {200, 90, 320}) {
        SCOPED_TRACE(width);
        input->resize(width, input->sizeHint().height());
        const QRect inside = input->rect().adjusted(1, 1, -1, -1);
        EXPECT_TRUE(inside.contains(control->geometry()));
        EXPECT_EQ(control->geometry().right(), inside.right() - 4);
        EXPECT_EQ(control->size(), control->sizeHint());
        EXPECT_LE(std::abs(control->geometry().center().y() - inside.center().y()), 1);
        const QImage image = input->grab().toImage();
        EXPECT_EQ(image.pixelColor(0, 0), palette_for("dark").BORDER);
        EXPECT_EQ(image.pixelColor(width - 1, input->height() - 1), palette_for("dark").BORDER);
        EXPECT_EQ(image.pixelColor(width / 2, 0), palette_for("dark").BORDER);
        EXPECT_EQ(image.pixelColor(3, input->height() / 2), palette_for("dark").FIELD);
    }
}
