#pragma once
// "Print stickers…": sleeve stickers for chosen records on a label sheet. The user picks
// the sheet (A4 3 × 8, Letter 3 × 10 or a custom grid with its fields), the first free
// label of a partly used sheet (by row and column or by its number, or by a click on
// the picture), sees the sheet with the used labels and the stickers to come, and sends
// it to a PDF file, the preview or the printer. A grid that does not fit its paper is
// refused on the dialog's own line and nothing goes out. The sheet, the custom grid and
// the start label are remembered with the display choices. Event thread only.

#include "app/print_output.h"
#include "print/label_sheet.h"
#include "print/print_record.h"
#include "print/sticker_sheet.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class AppServices;
class LocalizedLabel;
class Navigator;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class SheetPicture;

class StickerDialog : public QDialog {
public:
    // `records`: each record's track ids, in the order the stickers go; `source` names
    // where they come from (a crate's name) for the job's title, or is empty.
    StickerDialog(AppServices& services, Navigator& nav, QWidget* owner, std::vector<std::vector<std::int64_t>> records,
                  const QString& source);

    // Opens one over `owner` (deleted when closed) and returns it.
    static StickerDialog* open(AppServices& services, Navigator& nav, QWidget* owner,
                               std::vector<std::vector<std::int64_t>> records, const QString& source);

    // The sheet in the choice's order: A4 3 × 8, Letter 3 × 10, the custom grid.
    enum SheetChoice { SheetA4, SheetLetter, SheetCustom };
    void choose_sheet(int choice);
    // The first free label, 1-based row by row; kept within the sheet.
    void set_start(int number);
    // The sticker sheet as the fields describe it; nullopt (and the reason shown) when the
    // grid is refused.
    std::optional<print::StickerSheet> sheet() const;
    // Sends the sheet to `target`; false when it was refused, cancelled or failed.
    bool send(PrintTarget target);

    std::size_t record_count() const { return records_.size(); }
    LocalizedLabel* problem_line() const { return problem_; }
    LocalizedLabel* count_line() const { return count_; }
    SheetPicture* picture() const { return picture_; }

private:
    void build_sheet_fields(class QVBoxLayout* column);
    void build_start_fields(class QVBoxLayout* column);
    void build_outputs(class QVBoxLayout* column);
    // The fields made to show `grid`, editable only for the custom grid.
    void show_grid(const print::LabelGrid& grid, bool editable);
    print::LabelGrid grid_from_fields() const;
    // Everything read again after a change: the grid checked, the start kept on the
    // sheet, the picture, the count and the problem line, the outputs enabled or not.
    void refresh();
    void remember();
    QString sheet_error_text(print::SheetError::Code code) const;
    print::StickerTexts texts() const;

    AppServices& services_;
    Navigator& nav_;
    QString source_;
    std::vector<print::PrintRecord> records_;
    bool filling_ = false;
    int start_ = 0;  // 0-based
    print::LabelGrid custom_;

    QComboBox* sheet_field_ = nullptr;
    QComboBox* paper_field_ = nullptr;
    QSpinBox* columns_field_ = nullptr;
    QSpinBox* rows_field_ = nullptr;
    QDoubleSpinBox* width_field_ = nullptr;
    QDoubleSpinBox* height_field_ = nullptr;
    QDoubleSpinBox* left_field_ = nullptr;
    QDoubleSpinBox* top_field_ = nullptr;
    QDoubleSpinBox* gap_x_field_ = nullptr;
    QDoubleSpinBox* gap_y_field_ = nullptr;
    QSpinBox* start_row_field_ = nullptr;
    QSpinBox* start_column_field_ = nullptr;
    QSpinBox* start_number_field_ = nullptr;
    SheetPicture* picture_ = nullptr;
    LocalizedLabel* count_ = nullptr;
    LocalizedLabel* problem_ = nullptr;
    std::vector<QWidget*> outputs_;
};
