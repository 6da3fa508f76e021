// The confirmation shown over the library after a track or an album is saved.

#include "pages/track_form/saved_dialog.h"

#include "app/app_services.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"

#include <QDialog>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// The saved confirmation: its button, Return and Escape close it.
class SavedDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: accept(); return;
        default: QDialog::keyPressEvent(event);
        }
    }
};

}  // namespace

void show_saved_dialog(AppServices& services, Navigator& nav, const QString& kind)
{
    const bool hungarian = services.language() == QLatin1String("hu");
    const bool album = kind == QLatin1String("album");
    QString title, message, button;
    if (hungarian) {
        title = QString::fromUtf8(album ? "Album mentve" : "Zeneszám mentve");
        message = QString::fromUtf8(album ? "Az album sikeresen mentve." : "A zeneszám sikeresen mentve.");
        button = QString::fromUtf8("Rendben");
    } else {
        title = album ? "Album saved" : "Track saved";
        message = album ? "Album saved successfully." : "Track saved successfully.";
        button = "OK";
    }

    const Palette& colours = services.palette();
    auto* dialog = new SavedDialog(nav.main_window());
    dialog->setObjectName("saved_dialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    paint(dialog, colours.BG, colours.TEXT);
    dialog->setFixedSize(360, 150);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 29, 20, 0);
    column->setSpacing(0);
    auto* text = new LocalizedLabel(message, dialog);
    text->setObjectName("saved_message");
    paint(text, colours.BG, colours.TEXT);
    text->setFont(ui_font(13));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // Wraps at the 320 pixels between the side margins.
    column->addWidget(text);
    column->addSpacing(17);
    QFrame* ok = nav.action(dialog, button, [dialog] { dialog->accept(); }, true);
    ok->setObjectName("saved_ok");
    column->addWidget(ok, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Shown without a nested event loop; it holds the input until it is closed.
    dialog->show();
    dialog->activateWindow();
    dialog->setFocus(Qt::ActiveWindowFocusReason);
}
