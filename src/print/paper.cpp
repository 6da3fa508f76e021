#include "print/paper.h"

namespace print {

QPageSize page_size_of(Paper paper)
{
    return QPageSize(paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4);
}

QSizeF paper_size_mm(Paper paper)
{
    return paper == Paper::Letter ? QSizeF(215.9, 279.4) : QSizeF(210.0, 297.0);
}

} // namespace print
