// The real prompt and yes/no box behind the Dialogs seam.

#include "app/qt_dialogs.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <QFile>
#include <QInputDialog>
#include <QTreeView>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

TEST(QtDialogs, MaskedPromptShowsAStarPerCharacter)
{
    for (const bool masked : {true, false}) {
        SCOPED_TRACE(masked);
        std::unique_ptr<QInputDialog> dialog(QtDialogs().text_prompt(nullptr, "Discogs API Token", "Enter", masked));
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
        std::unique_ptr<QMessageBox> box(QtDialogs().question_box(nullptr, "Title", "Continue?", c.icon, c.answer));
        EXPECT_EQ(box->icon(), c.shown);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Return);
        EXPECT_EQ(box->standardButton(box->clickedButton()), c.pressed);
        // Escape always answers no.
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        EXPECT_EQ(box->standardButton(box->clickedButton()), QMessageBox::No);
    }
}

// ---- Qt's own texts in the language in use -------------------------------------

TEST(QtDialogs, QuestionPromptAndFileDialogsSpeakTheLanguageInUse)
{
    // A folder with a subfolder and a file of known size and time.
    TempDir folder;
    fs::create_directory(folder.path() / "crates");
    const QString file = QString::fromStdString((folder.path() / "Morvel_Vinyl_Library_2026-03-05.db").string());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    }
    const QString filter = "SQLite database (*.db);;All files (*.*)";

    const struct {
        const char* language;
        QStringList question, prompt, save, open, file_labels, headers;
        QString folder_type;
        // Sizes and dates in English are the system's; in Hungarian they are Hungarian.
        QString size, date;
    } cases[] = {
        {"en", {"&No", "&Yes"}, {"Cancel", "OK"}, {"&Save", "Cancel"}, {"&Open", "Cancel"},
         {"Back", "Create New Folder", "Detail View", "File &name:", "Files of type:", "Forward", "List View",
          "Look in:", "Parent Directory"},
         {"Name", "Size", "Type", "Date Modified"}, "Folder", {}, {}},
        {"hu", {"&Igen", "&Nem"}, {"Mégse", "OK"}, {"Menté&s", "Mégse"}, {"&Megnyitás", "Mégse"},
         {"Előre", "Fájl &neve:", "Fájlok típusa:", "Keresés itt:", "Listanézet", "Részletes nézet",
          "Szülőkönyvtár", "Vissza", "Új mappa létrehozása"},
         {"Név", "Méret", "Típus", "Módosítás dátuma"}, "Mappa", "2,00 KiB", "2026. 03. 05. 14:07"},
    };
    QtDialogs dialogs;
    // English again after Hungarian: the Hungarian catalogue goes with the switch.
    for (const auto& c : {cases[0], cases[1], cases[0]}) {
        SCOPED_TRACE(c.language);
        dialogs.use_language(c.language);

        when_dialog_shows([&](QDialog* d) {
            EXPECT_EQ(button_texts(d), c.question);
            d->reject();
        });
        EXPECT_FALSE(dialogs.ask_yes_no(nullptr, "Title", "Continue?", QuestionIcon::Question, DefaultAnswer::No));

        when_dialog_shows([&](QDialog* d) {
            EXPECT_EQ(button_texts(d), c.prompt);
            d->reject();
        });
        EXPECT_EQ(dialogs.ask_text(nullptr, "Title", "Type RESET", false, {}), std::nullopt);

        when_dialog_shows([&](QDialog* d) {
            EXPECT_EQ(button_texts(d), c.save);
            EXPECT_EQ(label_texts(d), c.file_labels);
            auto* view = d->findChild<QTreeView*>();
            ASSERT_NE(view, nullptr);
            const QAbstractItemModel& model = *view->model();
            EXPECT_EQ(header_texts(model), c.headers);
            // The folder is listed by a worker of the file system model.
            ASSERT_TRUE(wait_until([&] { return model.rowCount(view->rootIndex()) == 2; }));
            for (int row = 0; row < 2; ++row) {
                const auto cell = [&](int column) {
                    return model.index(row, column, view->rootIndex()).data().toString();
                };
                if (cell(0) == "crates") {
                    EXPECT_EQ(cell(2), c.folder_type);
                } else if (!c.size.isEmpty()) {
                    EXPECT_EQ(cell(1), c.size);
                    EXPECT_EQ(cell(3), c.date);
                }
            }
            d->reject();
        });
        EXPECT_EQ(dialogs.save_file(nullptr, "Database export", file, filter), std::nullopt);

        when_dialog_shows([&](QDialog* d) {
            EXPECT_EQ(button_texts(d), c.open);
            EXPECT_EQ(label_texts(d), c.file_labels);
            d->reject();
        });
        EXPECT_EQ(dialogs.open_file(nullptr, "Database import", filter), std::nullopt);
    }
}

TEST(QtDialogs, SaveDialogProposesTheNameAndReturnsTheChosenPath)
{
    TempDir folder;
    const QString proposed = QString::fromStdString((folder.path() / "Morvel_Vinyl_Library_2026-03-05.db").string());
    QtDialogs dialogs;
    dialogs.use_language("hu");
    when_dialog_shows([&](QDialog* d) {
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "Morvel_Vinyl_Library_2026-03-05.db");
        d->accept();
    });
    EXPECT_EQ(dialogs.save_file(nullptr, "Database export", proposed, "SQLite database (*.db)"), proposed);
}
