// The help texts and the help window.

#include "app/action_button.h"
#include "app/i18n/help_content.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "pages/help/help_window.h"
#include "platform/url_opener.h"
#include "support/test_app.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

const char* const PAGES[] = {"library", "add", "vinyl", "analyzer", "crates", "settings"};

// What the view should hold for a record: the intro, then each heading on its own
// line and its body, with an empty line after the intro and after every body.
QString expected_text(const HelpPage& record)
{
    // Line breaks count here, as the window's plain text is compared with this string as a whole.
    // An intro "I" with one section "H" and "B" gives "I", an empty line, "H", "B" and an empty
    // line: "I\n\nH\nB\n\n".
    QString text = record.intro + "\n\n";
    for (const HelpSection& s : record.sections)
        text += s.heading + "\n" + s.body + "\n\n";
    return text;
}

// The click goes to the label inside the button, not to its outer frame, so the widget has to be
// an ActionButton. A failed assertion returns from this helper alone; the calling test goes on.
void press(QWidget* button)
{
    auto* action = dynamic_cast<ActionButton*>(button);
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action->label(), Qt::LeftButton);
    // Runs what the click has queued before the caller looks. The close test needs this, since it
    // expects the window to be destroyed by the time press returns.
    process_events();
}

}  // namespace

// ---- The texts ---------------------------------------------------------------------

TEST(HelpContent, EveryPageHasBothRecordsWithMatchingSections)
{
    ASSERT_EQ(HELP_CONTENT.size(), 6u);
    for (const char* page : PAGES) {
        SCOPED_TRACE(page);
        ASSERT_EQ(HELP_CONTENT.count(page), 1u);
        const auto& languages = HELP_CONTENT.at(page);
        ASSERT_EQ(languages.size(), 2u);
        const HelpPage& en = languages.at("en");
        const HelpPage& hu = languages.at("hu");
        EXPECT_EQ(en.name, hu.name);
        EXPECT_EQ(en.title, en.name + QString::fromUtf8(" — Help"));
        EXPECT_TRUE(hu.title.endsWith(QString::fromUtf8(" — Súgó")));
        EXPECT_NE(en.intro, hu.intro);  // translated, not copied
        ASSERT_EQ(en.sections.size(), hu.sections.size());
        for (size_t i = 0; i < en.sections.size(); ++i) {
            SCOPED_TRACE(en.sections[i].heading.toStdString());
            for (const HelpPage* record : {&en, &hu}) {
                EXPECT_FALSE(record->sections[i].heading.trimmed().isEmpty());
                EXPECT_FALSE(record->sections[i].body.trimmed().isEmpty());
            }
            // A warning stays a warning, at the same place, in the translation.
            EXPECT_EQ(is_warning_heading(en.sections[i].heading), is_warning_heading(hu.sections[i].heading));
            EXPECT_NE(en.sections[i].heading, hu.sections[i].heading);
        }
        EXPECT_EQ(en.links.size(), hu.links.size());
    }
}

TEST(HelpContent, TitlesAndWarningsAsThePagesNameThem)
{
    const struct {
        const char* page;
        const char* hu_title;
        std::vector<const char*> en_warnings;
    } cases[] = {
        {"library", "Vinyl Library — Súgó", {}},
        {"add", "Zeneszám hozzáadása — Súgó", {}},
        {"vinyl", "Album hozzáadása — Súgó", {}},
        {"analyzer", "BPM-elemző — Súgó", {"⚠ DEMO — BPM results are not guaranteed"}},
        {"crates", "Ládák — Súgó", {}},
        {"settings", "Beállítások — Súgó", {"⚠ Reset database — permanent deletion"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(HELP_CONTENT.at(c.page).at("hu").title, QString::fromUtf8(c.hu_title));
        std::vector<QString> warnings;
        for (const HelpSection& s : HELP_CONTENT.at(c.page).at("en").sections)
            if (is_warning_heading(s.heading))
                warnings.push_back(s.heading);
        std::vector<QString> expected;
        for (const char* w : c.en_warnings)
            expected.push_back(QString::fromUtf8(w));
        EXPECT_EQ(warnings, expected);
    }
    // The sign alone, or in the middle of a heading, is no warning.
    EXPECT_FALSE(is_warning_heading(QString::fromUtf8("⚠Reset")));
    EXPECT_FALSE(is_warning_heading(QString::fromUtf8("Reset ⚠ database")));
}

TEST(HelpContent, RecordLookupFallsBackToEnglishAndBuildsLinksOnTheGivenHost)
{
    auto vinyl = help_record("vinyl", "hu", "discogs.test");
    ASSERT_TRUE(vinyl);
    ASSERT_EQ(vinyl->links.size(), 1u);
    EXPECT_EQ(vinyl->links[0].caption, QString::fromUtf8("Discogs fejlesztői beállítások"));
    EXPECT_EQ(vinyl->links[0].address, "https://discogs.test/settings/developers");

    auto english = help_record("vinyl", "de", "www.discogs.com");
    ASSERT_TRUE(english);
    EXPECT_EQ(english->title, "Add Vinyl — Help");
    EXPECT_EQ(english->links[0].caption, "Open Discogs Developers");
    EXPECT_EQ(english->links[0].address, "https://www.discogs.com/settings/developers");

    for (const char* page : PAGES) {
        if (QLatin1String(page) != QLatin1String("vinyl")) {
            EXPECT_TRUE(HELP_CONTENT.at(page).at("en").links.empty()) << page;
        }
    }

    // Off macOS the token setup names the system keyring instead of the Mac Keychain.
    struct Keeping {
        const char* language;
        const char* macos;
        const char* elsewhere;
    };
    const Keeping keeping[] = {
        {"en", "On a Mac the token is stored in the Keychain.", "The token is stored in the system keyring; a locked keyring asks to be unlocked when the token is saved, and where none answers or it stays locked, the token is kept only while the app runs."},
        {"hu", "Macen a tokent a Kulcskarikában tároljuk.", "A tokent a rendszer kulcstartójában tároljuk; a zárolt kulcstartó a token mentésekor kéri a feloldását, és ha nem válaszol kulcstartó, vagy zárolva marad, csak addig őrizzük, amíg az alkalmazás fut."},
    };
    for (const Keeping& k : keeping) {
        SCOPED_TRACE(k.language);
        const QString on_mac = help_record("vinyl", k.language, "www.discogs.com", true)->sections.at(0).body;
        const QString off_mac = help_record("vinyl", k.language, "www.discogs.com", false)->sections.at(0).body;
        EXPECT_TRUE(on_mac.contains(QString::fromUtf8(k.macos)));
        EXPECT_FALSE(off_mac.contains(QString::fromUtf8(k.macos)));
        QString expected = on_mac;
        EXPECT_EQ(off_mac, expected.replace(QString::fromUtf8(k.macos), QString::fromUtf8(k.elsewhere)));
    }

    EXPECT_FALSE(help_record("nope", "en", "www.discogs.com"));
    EXPECT_FALSE(help_record("", "hu", "www.discogs.com"));
    EXPECT_FALSE(help_record("Settings", "en", "www.discogs.com"));
}

// ---- The window --------------------------------------------------------------------

// The window's heading and text view, by object name.
LocalizedLabel* title_of(const HelpWindow* window)
{
    return window->findChild<LocalizedLabel*>("help_title");
}
QTextEdit* text_view_of(const HelpWindow* window)
{
    return window->findChild<QTextEdit*>("help_text");
}

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.env.url_opener = opener;
        app = &t.start();
    }
    QList<HelpWindow*> windows() const { return app->findChildren<HelpWindow*>(Qt::FindDirectChildrenOnly); }
    // Opens the help of the current page with the heading's Help button.
    HelpWindow* press_help()
    {
        auto* help = app->shell().main->findChild<QFrame*>("heading_help");
        EXPECT_NE(help, nullptr);
        if (!help)
            return nullptr;
        press(help);
        auto open = windows();
        return open.isEmpty() ? nullptr : open.back();
    }
    HelpWindow* open(const char* page)
    {
        app->show_help(page);
        process_events();
        auto open = windows();
        return open.isEmpty() ? nullptr : open.back();
    }
    void switch_language(const char* language, const char* page)
    {
        app->services().translator().set_language(language);
        app->rebuild_interface(page);
        process_events();
    }

    TestApp t;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    VinylApp* app = nullptr;
};

TEST_F(HelpWindowTest, TitlesInBothLanguages)
{
    const struct {
        const char* language;
        const char* page;
        const char* window_title;
        const char* heading;
    } cases[] = {
        {"hu", "settings", "Súgó — Beállítások", "Beállítások — Súgó"},
        {"en", "settings", "Help — Settings", "Settings — Help"},
        {"en", "add", "Help — Add Track", "Add Track — Help"},
        {"hu", "add", "Súgó — Szám hozzáadása", "Zeneszám hozzáadása — Súgó"},
        {"hu", "library", "Súgó — Vinyl Library", "Vinyl Library — Súgó"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.page);
        switch_language(c.language, c.page);
        HelpWindow* window = press_help();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.window_title));
        EXPECT_EQ(title_of(window)->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(text_view_of(window)->verticalScrollBar()->value(), 0);  // the intro in view
        window->close();
        process_events();
    }
}

TEST_F(HelpWindowTest, ShowsTheRecordWithWarningsInRed)
{
    for (const char* language : {"en", "hu"}) {
        for (const char* theme : {"dark", "light"}) {
            app->services().translator().set_theme(theme);
            switch_language(language, "settings");
            for (const char* page : PAGES) {
                SCOPED_TRACE(std::string(language) + " " + theme + " " + page);
                // As the window gets it: off macOS the token setup names the system keyring.
                const HelpPage record = *help_record(page, language, app->services().env().discogs_web_host,
                                                     app->services().env().is_macos);
                HelpWindow* window = open(page);
                ASSERT_NE(window, nullptr);
                QTextDocument* document = text_view_of(window)->document();
                EXPECT_EQ(document->toPlainText(), expected_text(record));

                QStringList headings;
                for (const HelpSection& s : record.sections)
                    headings << s.heading;
                int red = 0;
                for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                    if (block.text().isEmpty())
                        continue;
                    const QTextCharFormat chars = block.begin().fragment().charFormat();
                    const QColor colour = chars.foreground().color();
                    if (headings.contains(block.text())) {
                        const bool warning = is_warning_heading(block.text());
                        EXPECT_EQ(colour, warning ? palette_for(theme).RED : palette_for(theme).TEXT) << block.text().toStdString();
                        EXPECT_TRUE(chars.font().bold());
                        EXPECT_EQ(chars.font().pixelSize(), warning ? 12 : 13);
                        EXPECT_EQ(block.blockFormat().topMargin(), 10);
                        red += warning ? 1 : 0;
                    } else {
                        EXPECT_EQ(colour, palette_for(theme).TEXT) << block.text().toStdString();
                        EXPECT_FALSE(chars.font().bold());
                        EXPECT_EQ(block.blockFormat().topMargin(), 0);
                    }
                }
                const bool has_warning = QLatin1String(page) == QLatin1String("analyzer") ||
                                         QLatin1String(page) == QLatin1String("settings");
                EXPECT_EQ(red, has_warning ? 1 : 0);
                window->close();
                process_events();
            }
        }
    }
}

TEST_F(HelpWindowTest, TextCannotBeEdited)
{
    HelpWindow* window = open("settings");
    ASSERT_NE(window, nullptr);
    QTextEdit* view = text_view_of(window);
    const QString before = view->toPlainText();
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, "typed");
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Backspace);
    view->selectAll();
    QTest::keyClick(view, Qt::Key_Delete);
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    process_events();
    EXPECT_EQ(view->toPlainText(), before);
    EXPECT_TRUE(view->isReadOnly());
}

TEST_F(HelpWindowTest, OnlyTheVinylHelpHasALinkAndItOpensDiscogsDevelopers)
{
    for (const char* language : {"en", "hu"}) {
        switch_language(language, "settings");
        for (const char* page : PAGES) {
            SCOPED_TRACE(std::string(language) + " " + page);
            HelpWindow* window = open(page);
            ASSERT_NE(window, nullptr);
            const auto links = window->findChildren<ActionButton*>("help_link");
            if (QLatin1String(page) != QLatin1String("vinyl")) {
                EXPECT_TRUE(links.isEmpty());
            } else {
                ASSERT_EQ(links.size(), 1);
                EXPECT_EQ(links[0]->label()->text(),
                          QString::fromUtf8(QLatin1String(language) == QLatin1String("hu")
                                                ? "Discogs fejlesztői beállítások"
                                                : "Open Discogs Developers"));
                // The recorder is shared by the whole test and the vinyl page comes up once per
                // language. Without the reset the second round would find two addresses instead of
                // one.
                opener->opened.clear();
                press(links[0]);
                EXPECT_EQ(opener->opened, std::vector<std::string>{"https://www.discogs.com/settings/developers"});
                EXPECT_NE(windows().indexOf(window), -1);  // the window stays open
            }
            window->close();
            process_events();
        }
    }
}

TEST_F(HelpWindowTest, EachPressOpensAnotherWindowAndCloseClosesOnlyItsOwn)
{
    HelpWindow* first = press_help();
    HelpWindow* second = press_help();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ASSERT_EQ(windows().size(), 2);
    for (HelpWindow* w : {first, second}) {
        EXPECT_TRUE(w->isWindow());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->parentWidget(), app);
        EXPECT_EQ(w->windowTitle(), "Help — Vinyl Library");
    }
    QPointer<HelpWindow> gone = first;
    press(first->findChild<QFrame*>("help_close"));
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(windows(), QList<HelpWindow*>{second});
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(app->section(), "library");  // nothing else changed
}

TEST_F(HelpWindowTest, RebuildingTheInterfaceClosesOpenHelpWindows)
{
    QPointer<HelpWindow> english = press_help();
    QPointer<HelpWindow> another = open("vinyl");
    ASSERT_FALSE(english.isNull());
    ASSERT_FALSE(another.isNull());
    switch_language("hu", "settings");
    EXPECT_TRUE(english.isNull());
    EXPECT_TRUE(another.isNull());
    EXPECT_TRUE(windows().isEmpty());

    HelpWindow* hungarian = press_help();
    ASSERT_NE(hungarian, nullptr);
    EXPECT_EQ(title_of(hungarian)->text(), QString::fromUtf8("Beállítások — Súgó"));

    // A theme change rebuilds too.
    QPointer<HelpWindow> open_one = hungarian;
    app->services().translator().set_theme("light");
    app->rebuild_interface("settings");
    process_events();
    EXPECT_TRUE(open_one.isNull());
}

TEST_F(HelpWindowTest, UnknownPageOpensNothing)
{
    for (const char* page : {"nope", "", "Settings", "help"}) {
        app->show_help(page);
        process_events();
        EXPECT_TRUE(windows().isEmpty()) << page;
    }
    // A language without texts shows the English help.
    app->services().translator().set_language("de");
    HelpWindow* window = open("analyzer");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(title_of(window)->text(), "BPM Analyzer — Help");
}
