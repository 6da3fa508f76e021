// The real prompt behind the Dialogs seam.

#include "app/qt_dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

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
            EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), int('*'));
        } else {
            EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        }
    }
}
