#pragma once
// The two papers the printed documents are laid out for.

#include <QPageSize>
#include <QSizeF>

namespace print {

enum class Paper { A4, Letter };

QPageSize page_size_of(Paper paper);
// The paper's size in millimetres, portrait.
QSizeF paper_size_mm(Paper paper);

} // namespace print
