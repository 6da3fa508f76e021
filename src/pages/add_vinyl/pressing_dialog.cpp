#include "pages/add_vinyl/pressing_dialog.h"

#include "app/app_services.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "discogs/release_lookup.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "platform/dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

const char* const NOT_ON_ADD_VINYL =
    "Releases are imported into the Add Vinyl page. Open Add Vinyl, then press “Import Selected Release” again.";

// Return and Enter choose the selected row.
class PressingList : public QListWidget {
public:
    PressingList(QWidget* parent, std::function<void()> choose) : QListWidget(parent), choose_(std::move(choose)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // The base class is not called, so the key stays accepted and does not travel on to
            // the dialog. The callback may close the dialog, but Qt deletes it later, from the
            // event loop, so this list still exists when the call returns.
            choose_();
            return;
        }
        QListWidget::keyPressEvent(event);
    }

private:
    std::function<void()> choose_;
};

}  // namespace

PressingDialog::PressingDialog(AppServices& services, Navigator& nav, std::vector<nlohmann::ordered_json> results)
    : QDialog(nav.main_window(), Qt::Window), services_(services), nav_(nav), results_(std::move(results))
{
    setObjectName("pressing_dialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle("Select Discogs pressing");
    paint(this, services_.palette().BG, services_.palette().TEXT);
    resize(1050, 600);
    setMinimumSize(760, 430);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build_heading(column);
    build_list(column);
    build_buttons(column);
    list_->setFocus();
}

void PressingDialog::build_heading(QVBoxLayout* column)
{
    const Palette& p = services_.palette();
    auto* heading = new LocalizedLabel("Select your vinyl edition", this);
    paint(heading, p.BG, p.TEXT);
    heading->setFont(ui_font(17, true));
    heading->setContentsMargins(20, 20, 20, 5);
    column->addWidget(heading);
    auto* hint = new LocalizedLabel("Compare catalog number, label, year, country and format with your record.", this);
    paint(hint, p.BG, p.MUTED);
    hint->setFont(ui_font(11));
    hint->setContentsMargins(20, 0, 20, 12);
    column->addWidget(hint);
}

void PressingDialog::build_list(QVBoxLayout* column)
{
    const Palette& p = services_.palette();
    auto* list = new PressingList(this, [this] { choose_selected(); });
    list->setObjectName("pressing_list");
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont mono(QStringLiteral("Menlo"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(11);
    list->setFont(mono);
    const QString selected = services_.theme() == QLatin1String("light") ? "#f5cbd0" : "#4c2730";
    list->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: none; outline: 0; }"
                                       "QListWidget::item { padding: 2px 4px; border: none; }"
                                       "QListWidget::item:selected { background: %3; color: %2; }")
                            .arg(p.FIELD.name(), p.TEXT.name(), selected));
    for (const auto& result : results_)
        list->addItem(QString::fromStdString(pressing_row(result)));
    if (list->count() > 0)
        list->setCurrentRow(0);
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { choose_selected(); });
    list_ = list;
    auto* list_row = new QHBoxLayout();
    list_row->setContentsMargins(20, 0, 20, 0);
    list_row->addWidget(list);
    column->addLayout(list_row, 1);
}

void PressingDialog::build_buttons(QVBoxLayout* column)
{
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(20, 18, 20, 18);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    QFrame* import = nav_.action(this, "Import Selected Release", [this] { choose_selected(); }, true);
    import->setObjectName("pressing_import");
    buttons->addWidget(import);
    QFrame* cancel = nav_.action(this, "Cancel", [this] { close(); });
    cancel->setObjectName("pressing_cancel");
    buttons->addWidget(cancel);
    column->addLayout(buttons);
}

void PressingDialog::choose_selected()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(results_.size()) || list_->selectedItems().isEmpty())
        return;
    AddVinylPage* page = nav_.page<AddVinylPage>();
    if (!page || !page->is_current()) {
        services_.dialogs().message(this, MessageKind::Info, "Discogs", services_.tr(NOT_ON_ADD_VINYL));
        return;
    }
    const nlohmann::ordered_json result = results_[static_cast<std::size_t>(row)];
    close();  // deleted later; nothing of the dialog is used after this
    page->load_chosen_release(result);
}
