#include "pages/crates/crate_chooser.h"

#include "app/app_services.h"
#include "app/i18n/localized_label.h"
#include "app/form_widgets.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "pages/crates/crate_label.h"
#include "platform/dialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

CrateChooser::CrateChooser(AppServices& services, Navigator& nav, QWidget* owner, std::vector<std::int64_t> track_ids)
    : QDialog(owner), services_(services), nav_(nav), track_ids_(std::move(track_ids))
{
    setObjectName("crate_chooser");
    setWindowTitle(services_.tr("Add to crate…"));
    const Palette& p = services_.palette();
    paint(this, p.BG, p.TEXT);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(colored_label(this, "Choose the crate for this record:", p.BG, p.TEXT, ui_font(11, true)));
    list_ = new QListWidget(this);
    list_->setObjectName("chooser_crates");
    list_->setFont(ui_font(11));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // a long name is cut with "…"
    list_->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: none; outline: none; }"
                                        "QListWidget::item { padding: 6px 8px; border: none; }"
                                        "QListWidget::item:selected { background: %3; color: %2; }")
                             .arg(p.FIELD.name(), p.TEXT.name(), p.HOVER.name()));
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { add_to(list_->row(item)); });
    column->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(nav_.action(this, "New crate…", [this] { new_crate(); }));
    buttons->addStretch(1);
    buttons->addWidget(nav_.action(this, "Cancel", [this] { reject(); }));
    buttons->addWidget(nav_.action(this, "Add", [this] { add_to(list_->currentRow()); }, true));
    column->addLayout(buttons);
    resize(360, 320);
    fill(0);
}

CrateChooser* CrateChooser::open(AppServices& services, Navigator& nav, QWidget* owner, std::vector<std::int64_t> track_ids)
{
    auto* chooser = new CrateChooser(services, nav, owner, std::move(track_ids));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->QDialog::open();
    return chooser;
}

void CrateChooser::fill(std::int64_t select)
{
    crate_ids_.clear();
    names_.clear();
    list_->clear();
    try {
        for (const Crate& c : services_.collection().crates().crates()) {
            crate_ids_.push_back(c.id);
            names_.push_back(crate_label_isolated(services_, c.name));
            list_->addItem(names_.back());
            list_->item(list_->count() - 1)->setToolTip(names_.back());
            if (c.id == select)
                list_->setCurrentRow(list_->count() - 1);
        }
    } catch (const std::exception& e) {
        services_.dialogs().message(this, MessageKind::Error, services_.tr("Add to crate…"), QString::fromUtf8(e.what()));
    }
    if (list_->currentRow() < 0 && list_->count() > 0)
        list_->setCurrentRow(0);
}

void CrateChooser::new_crate()
{
    std::optional<QString> name =
        services_.dialogs().ask_text(this, services_.tr("New crate"), services_.tr("Name of the crate:"));
    if (!name)
        return;
    try {
        fill(services_.collection().crates().create(*name));
    } catch (const CrateNameError& e) {
        services_.dialogs().message(this, MessageKind::Warning, services_.tr("New crate"),
                                    services_.tr(QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        services_.dialogs().message(this, MessageKind::Error, services_.tr("New crate"), QString::fromUtf8(e.what()));
    }
}

bool CrateChooser::add_to(int row)
{
    if (row < 0 || row >= static_cast<int>(crate_ids_.size()))
        return false;
    const std::size_t i = static_cast<std::size_t>(row);
    int added = 0;
    try {
        added = services_.collection().crates().add_records_of_tracks(crate_ids_[i], track_ids_);
    } catch (const std::exception& e) {
        services_.dialogs().message(this, MessageKind::Error, services_.tr("Add to crate…"), QString::fromUtf8(e.what()));
        return false;
    }
    QWidget* owner = parentWidget() ? parentWidget() : nav_.main_window();
    accept();
    if (added == 0)
        services_.dialogs().message(owner, MessageKind::Info, services_.tr("Add to crate…"),
                                    services_.tr("This record is in “%1” already.").arg(names_[i]));
    return true;
}
