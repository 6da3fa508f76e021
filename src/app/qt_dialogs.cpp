#include "app/qt_dialogs.h"

#include "app/i18n/ui_text.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <utility>

namespace {

QLocale locale_of(const QString& language)
{
    return language == QLatin1String("hu") ? QLocale(QLocale::Hungarian, QLocale::Hungary) : QLocale::system();
}

// The file list of Qt's own file dialog writes sizes and dates in the system's locale and
// names folders in English whatever catalogue is installed. In another language than
// English this puts the three columns in that language; the names and the sorting stay
// the file system model's.
class LocalFileColumns : public QIdentityProxyModel {
public:
    LocalFileColumns(QString language, QObject* parent)
        : QIdentityProxyModel(parent), language_(std::move(language)), locale_(locale_of(language_))
    {
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            if (files->isDir(source))
                return QString();
            return locale_.formattedDataSize(files->size(source));
        case 2:
            if (files->isDir(source))
                return ui_text(QStringLiteral("Folder"), language_);
            break;
        case 3: return locale_.toString(files->lastModified(source), QLocale::ShortFormat);
        default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    QString language_;
    QLocale locale_;
};

}  // namespace

QtDialogs::QtDialogs() = default;

// The translator removes itself from the application as it goes.
QtDialogs::~QtDialogs() = default;

void QtDialogs::use_language(const QString& language)
{
    if (language == language_)
        return;
    language_ = language;
    translator_.reset();
    if (language == QLatin1String("en"))
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
}

void QtDialogs::message(QWidget* owner, MessageKind kind, const QString& title, const QString& text)
{
    switch (kind) {
    case MessageKind::Info: QMessageBox::information(owner, title, text); break;
    case MessageKind::Warning: QMessageBox::warning(owner, title, text); break;
    case MessageKind::Error: QMessageBox::critical(owner, title, text); break;
    }
}

QMessageBox* QtDialogs::question_box(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                                     DefaultAnswer default_answer) const
{
    auto* box = new QMessageBox(icon == QuestionIcon::Warning ? QMessageBox::Warning : QMessageBox::Question, title,
                                text, QMessageBox::Yes | QMessageBox::No, owner);
    box->setDefaultButton(default_answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

bool QtDialogs::ask_yes_no(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                           DefaultAnswer default_answer)
{
    // Deletes the box on return; left to its parent, each question asked would stay in memory as
    // long as the owner lives.
    std::unique_ptr<QMessageBox> box(question_box(owner, title, text, icon, default_answer));
    return box->exec() == QMessageBox::Yes;
}

QInputDialog* QtDialogs::text_prompt(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                                     const QString& initial) const
{
    auto* dialog = new QInputDialog(owner);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog->setTextValue(initial);
    // A prompt may name its buttons ("Cancel to keep your collection."): they read the
    // application's own words, with or without Qt's catalogue.
    dialog->setOkButtonText(ui_text(QStringLiteral("OK"), language_));
    dialog->setCancelButtonText(ui_text(QStringLiteral("Cancel"), language_));
    if (masked) {
        // Hidden input shows one "*" per character, whatever the platform's style uses.
        if (auto* edit = dialog->findChild<QLineEdit*>())
            edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    return dialog;
}

std::optional<QString> QtDialogs::ask_text(QWidget* owner, const QString& title, const QString& prompt,
                                           bool masked, const QString& initial)
{
    std::unique_ptr<QInputDialog> dialog(text_prompt(owner, title, prompt, masked, initial));
    // An accepted but empty entry is returned as an empty string, so callers can tell it from a
    // cancelled prompt, which gives no value.
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->textValue();
}

QFileDialog* QtDialogs::file_dialog(QWidget* owner, const QString& title, const QString& start,
                                    const QString& filter, bool save) const
{
    auto* dialog = new QFileDialog(owner, title, start, filter);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Only Qt's own dialog takes the columns; a platform's dialog keeps its own.
    if (language_ != QLatin1String("en"))
        dialog->setProxyModel(new LocalFileColumns(language_, dialog));
    return dialog;
}

namespace {

std::optional<QString> chosen_file(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

}  // namespace

std::optional<QString> QtDialogs::open_file(QWidget* owner, const QString& title, const QString& filter)
{
    std::unique_ptr<QFileDialog> dialog(file_dialog(owner, title, QString(), filter, false));
    return chosen_file(*dialog);
}

std::optional<QString> QtDialogs::save_file(QWidget* owner, const QString& title, const QString& suggested_name,
                                            const QString& filter)
{
    std::unique_ptr<QFileDialog> dialog(file_dialog(owner, title, suggested_name, filter, true));
    return chosen_file(*dialog);
}
