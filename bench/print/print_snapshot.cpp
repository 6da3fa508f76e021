// Renders the output's progress dialog (a long document held at a page while it is
// written to PDF) and the Crates page's buttons with and without a crate to PNG files,
// for looking at them in each theme and language.
//
//   QT_QPA_PLATFORM=offscreen print_snapshot --out=DIR [--theme=light] [--language=hu]

#include "app/app_environment.h"
#include "app/app_services.h"
#include "app/list_print_dialog.h"
#include "app/print_output.h"
#include "app/vinyl_app.h"
#include "pages/crates/crates_page.h"
#include "print/print_document.h"
#include "store/crate_store.h"
#include "support/shared_gate.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

// 2,942 empty pages; page 120 waits until let go.
class HeldPages : public print::PrintDocument {
public:
    QPageLayout page_layout() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(6, 6, 6, 6),
                           QPageLayout::Millimeter);
    }
    int page_count() const override { return 2942; }
    void paint_page(QPainter&, int index, const print::PageCanvas&) const override
    {
        if (index == 119)
            gate_.wait();
    }
    QString title() const override { return QStringLiteral("Library listing"); }
    void let_go() const { gate_.open(); }

private:
    SharedGate gate_;
};

// Answers the save dialog with one path.
class SavingDialogs : public Dialogs {
public:
    QString path;
    void message(QWidget*, MessageKind, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&, QuestionIcon, DefaultAnswer) override { return false; }
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&, bool, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> open_file(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&) override
    {
        return path;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const std::string out = snapshot_tool::option(argc, argv, "out", ".");
    const std::string suffix = snapshot_tool::file_suffix(argc, argv);

    QTemporaryDir home;
    AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    auto dialogs = std::make_shared<SavingDialogs>();
    dialogs->path = home.filePath(QStringLiteral("listing.pdf"));
    env.dialogs = dialogs;
    VinylApp app(env);
    snapshot_tool::show_window(app);

    // The Crates page without a crate: Print list… is disabled.
    app.show_crates();
    snapshot_tool::settle();
    bool ok = snapshot_tool::save_png(app, out + "/crates-no-crate" + suffix + ".png");
    const std::int64_t crate = app.services().collection().crates().create("Friday");
    app.page<CratesPage>()->choose_crate(crate);
    snapshot_tool::settle();
    ok = snapshot_tool::save_png(app, out + "/crates-with-crate" + suffix + ".png") && ok;

    // The progress of a long document, over the list's dialog.
    ListPrintDialog* dialog = ListPrintDialog::open(app.services(), app, &app, std::make_shared<print::ListContent>(),
                                                    app.page<CratesPage>());
    auto document = std::make_shared<const HeldPages>();
    send_document(app.services(), dialog, document, PrintTarget::PdfFile, QStringLiteral("listing.pdf"));
    snapshot_tool::settle(600);
    QWidget* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("output_progress") && w->isVisible())
            progress = w;
    if (progress)
        ok = snapshot_tool::save_png(*progress, out + "/print-progress" + suffix + ".png") && ok;
    else
        ok = false;
    document->let_go();
    app.services().jobs().stop_all();
    app.services().jobs().wait(std::chrono::seconds(5));
    snapshot_tool::settle();
    return ok ? 0 : 1;
}
