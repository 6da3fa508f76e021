// The real prompt and yes/no box behind the Dialogs seam.

#include "app/qt_dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Real key events go into the prompt's own line edit and the result is read back through
// textValue(), so the mask may change only what is drawn. With masked set, "secret" still comes
// back as "secret".
TEST(QtDialogs, MaskedPromptShowsAStarPerCharacter)
{
    for (const bool masked : {true, false}) {
        SCOPED_TRACE(masked);
        std::unique_ptr<QInputDialog> dialog(QtDialogs::text_prompt(nullptr, "Discogs API Token", "Enter", masked));
        dialog->show();
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, "secret");
        EXPECT_EQ(dialog->textValue(), "secret");
        if (masked) {
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            // Password echo mode leaves the choice of glyph to the style, so the hint is asked for
            // this very edit. A style that answers with a dot for other fields must still answer
            // '*' here.
            EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), int('*'));
        } else {
            EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        }
    }
}

TEST(QtDialogs, QuestionShowsItsIconAndReturnGivesTheDefaultAnswer)
{
    const struct {
        QuestionIcon icon;
        DefaultAnswer answer;
        QMessageBox::Icon shown;
        QMessageBox::StandardButton pressed;
    } cases[] = {
        {QuestionIcon::Question, DefaultAnswer::No, QMessageBox::Question, QMessageBox::No},
        {QuestionIcon::Warning, DefaultAnswer::No, QMessageBox::Warning, QMessageBox::No},
        {QuestionIcon::Question, DefaultAnswer::Yes, QMessageBox::Question, QMessageBox::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shown));
        std::unique_ptr<QMessageBox> box(QtDialogs::question_box(nullptr, "Title", "Continue?", c.icon, c.answer));
        EXPECT_EQ(box->icon(), c.shown);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Return);
        // clickedButton() gives a pointer, which standardButton() maps back to the enum value for
        // the comparison.
        EXPECT_EQ(box->standardButton(box->clickedButton()), c.pressed);
        // Escape always answers no.
        box->show();
        // The Return above closed the box but the unique_ptr still owns it, so it can be shown
        // again. In the third case the answer must turn from Yes to No.
        QTest::keyClick(box.get(), Qt::Key_Escape);
        EXPECT_EQ(box->standardButton(box->clickedButton()), QMessageBox::No);
    }
}
