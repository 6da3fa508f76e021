#include "app/i18n/localized_label.h"
#include "support/test_app.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

VinylApp& start_in(TestApp& t, const char* language)
{
    t.write_settings(std::string(R"({"language": ")") + language + R"(", "theme": "dark"})");
    VinylApp& app = t.start();
    EXPECT_EQ(app.services().language(), QString::fromUtf8(language));
    return app;
}

}  // namespace

TEST(LocalizedLabel, TranslatesInsideTheWindowOnCreationAndOnEveryChange)
{
    TestApp t;
    VinylApp& app = start_in(t, "hu");

    auto* label = new LocalizedLabel(QStringLiteral("Close"), app.shell().main);
    EXPECT_EQ(label->text(), QString::fromUtf8("Bezárás"));
    label->setText(QStringLiteral("DJ MODE  OFF"));
    EXPECT_EQ(label->text(), QString::fromUtf8("DJ MÓD: Kikapcsolva"));
    label->setText(QStringLiteral("Recording 30 seconds…"));
    EXPECT_EQ(label->text(), QString::fromUtf8("Felvétel: 30 seconds…"));
    label->setNum(128);
    EXPECT_EQ(label->text(), QStringLiteral("128"));

    // Several levels down: the walk up the parents still finds the window.
    auto* inner = new QWidget(new QWidget(app.shell().main));
    auto* deep = new LocalizedLabel(QStringLiteral("Settings"), inner);
    EXPECT_EQ(deep->text(), QString::fromUtf8("Beállítások"));

    // A label moved into the window translates from its next change on.
    auto* moved = new LocalizedLabel(QStringLiteral("Close"), nullptr);
    EXPECT_EQ(moved->text(), QStringLiteral("Close"));
    moved->setParent(app.shell().main);
    moved->setText(QStringLiteral("Cancel"));
    EXPECT_EQ(moved->text(), QStringLiteral("Mégse"));
}

TEST(LocalizedLabel, KeepsItsTextOutsideTheWindowsTree)
{
    TestApp t;
    start_in(t, "hu");

    LocalizedLabel orphan(QStringLiteral("Close"), nullptr);
    EXPECT_EQ(orphan.text(), QStringLiteral("Close"));
    orphan.setText(QStringLiteral("DJ MODE  OFF"));
    EXPECT_EQ(orphan.text(), QStringLiteral("DJ MODE  OFF"));

    QWidget other_window;
    auto* in_other = new LocalizedLabel(QStringLiteral("Settings"), &other_window);
    EXPECT_EQ(in_other->text(), QStringLiteral("Settings"));
    in_other->setText(QStringLiteral("Recording 20 seconds"));
    EXPECT_EQ(in_other->text(), QStringLiteral("Recording 20 seconds"));
}

TEST(LocalizedLabel, ShowsTheEnglishRevisionsInEnglish)
{
    TestApp t;
    VinylApp& app = start_in(t, "en");

    auto* label = new LocalizedLabel(QStringLiteral("DJ MODE  OFF"), app.shell().main);
    EXPECT_EQ(label->text(), QStringLiteral("DJ MODE: OFF"));
    label->setText(QStringLiteral("Close"));
    EXPECT_EQ(label->text(), QStringLiteral("Close"));
}

TEST(LocalizedLabel, ShowsMarkupLiterally)
{
    // Titles and notes are the user's (or Discogs') own text: tags are characters.
    TestApp t;
    VinylApp& app = t.start();
    for (const QString& text : {QString("<b>Remix</b>"), QString("A <B> side"), QString("<img src=x>")}) {
        SCOPED_TRACE(text.toStdString());
        auto* label = new LocalizedLabel(text, app.shell().main);
        label->show();
        EXPECT_EQ(label->text(), text);
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(text));
        label->setText(text);
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(text));
        delete label;
    }
}

TEST(LocalizedLabel, PaddedLabelSurvivesItsDeferredDeletion)
{
    // The base class deletes the label while handling this event; nothing of the
    // label may be read after it (the sanitizer build reports any read).
    TestApp t;
    VinylApp& app = t.start();
    QPointer<LocalizedLabel> label = new LocalizedLabel("Padded", app.shell().main);
    label->set_padding(10, 6);
    label->show();
    process_events();
    label->deleteLater();
    process_events();
    EXPECT_TRUE(label.isNull());
}

TEST(LocalizedLabel, WrappedLabelHeldNarrowerThanItsColumnGetsTheHeightOfAllItsLines)
{
    // A column asks a wrapped label for its height with the column's full width, though
    // the label's maximum (or fixed) width keeps it narrower: the label answers for the
    // width its text is laid out at, so the box around it leaves room for every line.
    TestApp t;
    VinylApp& app = t.start();
    const QString text = QString("word ").repeated(120) + "LASTWORD";
    const struct {
        const char* name;
        int column_width;
        int maximum;
        bool fixed;
        int padding;
    } cases[] = {
        {"wider column", 900, 340, false, 0},
        {"much wider column", 1600, 720, false, 0},
        {"narrower column", 250, 340, false, 0},
        {"fixed width, padded", 700, 328, true, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* window = new QWidget(app.shell().main, Qt::Window);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* box = new QWidget(window);  // as tall as its layout says for the column's width
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new LocalizedLabel(text, box);
        label->setWordWrap(true);
        if (c.fixed)
            label->setFixedWidth(c.maximum);
        else
            label->setMaximumWidth(c.maximum);
        if (c.padding)
            label->set_padding(c.padding, c.padding);
        layout->addWidget(label);
        column->addWidget(box);
        column->addStretch(1);
        window->resize(c.column_width, 4000);
        window->show();
        process_events();
        ASSERT_EQ(label->width(), std::min(c.column_width, c.maximum));
        EXPECT_TRUE(wrapped_labels_show_every_line(window));
        delete window;
    }
}

TEST(LocalizedLabel, WrappedLabelMeasuresAgainAfterEachChangeOfTextFontOrSpacing)
{
    // A label keeps the heights it measured; every change of what the height depends
    // on must measure afresh, as a new label with the same settings would.
    TestApp t;
    VinylApp& app = t.start();
    const QString text = QString("word ").repeated(40);
    const struct {
        const char* name;
        std::function<void(LocalizedLabel*)> change;
    } cases[] = {
        {"longer text", [&](LocalizedLabel* l) { l->setText(text.repeated(3)); }},
        {"text set through QLabel", [&](LocalizedLabel* l) { static_cast<QLabel*>(l)->setText(text.left(20)); }},
        {"larger font", [](LocalizedLabel* l) { l->setFont(QFont(l->font().family(), 30)); }},
        {"padding", [](LocalizedLabel* l) { l->set_padding(40, 20); }},
        {"indent", [](LocalizedLabel* l) { l->setIndent(60); }},
        {"no wrapping", [](LocalizedLabel* l) { l->setWordWrap(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [&] {
            auto* label = new LocalizedLabel(text, app.shell().main);
            label->setWordWrap(true);
            return label;
        };
        LocalizedLabel* kept = make();
        const int before = kept->heightForWidth(200);
        EXPECT_EQ(kept->heightForWidth(200), before);
        c.change(kept);
        LocalizedLabel* fresh = make();
        c.change(fresh);
        EXPECT_EQ(kept->heightForWidth(200), fresh->heightForWidth(200));
        EXPECT_NE(kept->heightForWidth(200), before);
        delete kept;
        delete fresh;
    }
}
